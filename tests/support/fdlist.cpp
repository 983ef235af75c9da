// A stand-in for the workbook helper that tells which descriptors it was started with. Like the
// helper it first waits for its standard input to close; then it writes one line per open
// descriptor, "number target" (the target as /proc shows it: "pipe:[…]", "socket:[…]", a
// path), into the file its first argument names, and ends.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 64;
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    std::vector<std::string> lines;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return 1;
    while (const dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const int fd = std::atoi(e->d_name);
        if (fd == dirfd(dir))
            continue;   // the listing's own
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        target[n > 0 ? n : 0] = '\0';
        lines.push_back(std::string(e->d_name) + " " + target);
    }
    closedir(dir);
    FILE *out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    for (const std::string &line : lines)
        std::fprintf(out, "%s\n", line.c_str());
    return std::fclose(out) == 0 ? 0 : 1;
}
