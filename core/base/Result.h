// How the program's own code reports failure: a function that can fail returns a Result,
// which holds either its value or the Error that kept it from one. Nothing throws for the
// program's own errors; the messages whose wording and codes are fixed (the image commands'
// codes, the class library's exceptions) are made from an Error only where they are shown.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

// What failed.
enum class ErrorKind {
    NotAFile,      // a folder, a pipe or a device where a file was wanted
    CannotOpen,    // missing, or no right to it
    CannotRead,    // opened, but reading it failed
    CannotWrite,   // the file could not be written whole
    Damaged,       // written in part and not put back: the file is neither the old nor the new one
    CannotDecode,  // the bytes are not what they claim to be (a broken picture, no points file)
    TooLarge,      // more than the program takes, or more memory than it may use
    OutOfMemory,   // the memory could not be had
    NotSupported,  // a form the program does not take (a bitmap header, an extension)
    Invalid,       // settings or data that do not allow the operation
    CannotCompile, // the user's formulas
    Stopped,       // the user stopped it (Esc), or a limit did
    CannotCompute, // a numerical routine gave up
};

struct Error
{
    ErrorKind kind = ErrorKind::Invalid;
    // Why, for the user: the system's reason ("Access was denied."), or the whole text the
    // caller shows as it stands.
    std::string why;
    // The file concerned, where there is one.
    std::string path;
};

// A value or an Error. Asking a failed result for its value (or a good one for its error)
// is the caller's fault and throws std::bad_variant_access.
template <typename T> class [[nodiscard]] Result
{
  public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() & { return std::get<0>(m_state); }
    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    const Error &error() const { return std::get<1>(m_state); }

  private:
    std::variant<T, Error> m_state;
};

// Success without a value, or an Error.
template <> class [[nodiscard]] Result<void>
{
  public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }

    // Throws std::bad_optional_access for a good result.
    const Error &error() const { return m_error.value(); }

  private:
    std::optional<Error> m_error;
};
