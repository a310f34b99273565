// chatparse: reads raw chat lines on stdin, prints one JSON object per line.
// A bad line prints an error object and the next line is read as usual.

#include "JsonLine.h"

#include <cstdio>
#include <iostream>
#include <string>

int main()
{
    std::ios::sync_with_stdio(false);
    std::string line;
    std::string out;
    while (std::getline(std::cin, line)) {
        out = chatparse::lineToJson(line);
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
