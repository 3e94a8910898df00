// save_once PATH SOURCE: writes the bytes of the file SOURCE as the file PATH through
// WriteFileReplacing, in a process of its own, so that a test can run one save under strace.
// The save alone lies between two getppid calls, which nothing else here makes. Prints the
// message of a failed save; exits 0 when it went through, 1 when it failed, 2 on bad use.
#include "core/base/FileIo.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    std::ifstream in(argv[2], std::ios::binary);
    if (!in)
        return 2;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    syscall(SYS_getppid);
    const Result<void> r = WriteFileReplacing(argv[1], bytes);
    syscall(SYS_getppid);
    if (r)
        return 0;
    std::fputs(FileErrorText(r.error()).c_str(), stdout);
    return 1;
}
