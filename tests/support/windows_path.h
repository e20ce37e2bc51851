// Wine's name of a Unix file for the Windows tests: the Z: drive, backslashes.
#ifndef KS_TESTS_SUPPORT_WINDOWS_PATH_H
#define KS_TESTS_SUPPORT_WINDOWS_PATH_H

#include <string>

namespace kstest {

inline std::string WindowsPath(const std::string& unixPath)
{
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

}  // namespace kstest

#endif
