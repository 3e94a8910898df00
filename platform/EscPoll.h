// The Esc key as the long loops of the window thread see it. A poll takes in the input that
// is waiting (at most once per interval, so a loop may poll as often as it likes): an Esc
// press is noted, other user input (keys, mouse, wheel, touch, drops, a window's close
// button) is dropped so it cannot reach a widget in the middle of the loop, while paint and
// timer events pass. The answer is true while Esc is held and once after each press.
#pragma once

#include <functional>

// The poll the loops call. False without an application object or off the window thread.
bool PollEscKey();

// Takes in input at most once per this many milliseconds (0: on every poll). 20 unless set.
void SetEscPollInterval(int milliseconds);

// Replaces the poll while it lives, so a test can press Esc where it likes.
class ScopedEscPoll
{
  public:
    explicit ScopedEscPoll(std::function<bool()> poll);
    ~ScopedEscPoll();
    ScopedEscPoll(const ScopedEscPoll &) = delete;
    ScopedEscPoll &operator=(const ScopedEscPoll &) = delete;

  private:
    std::function<bool()> m_previous;
};

// A stand-in poll for tests: false for the first count polls, true from then on (with the
// transforms polling after each row, EscAfterPolls(k) stops after row k counted from 0).
std::function<bool()> EscAfterPolls(int count);
