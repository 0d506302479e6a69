/* What wine itself takes to read a folder's kept files the way the pack does (an open that
 * refuses links, sequential reads into a large buffer, a close), with nothing else: no scan,
 * no deflate, no upload. scripts/bench-windows times it next to vesk.exe under wine, as
 * `tar | cat` is the read floor on Linux.
 *   wine-read-floor.exe LIST
 * LIST holds the files' paths, each ended by a NUL, in UTF-8, relative to the current folder. */
#include <stdio.h>
#include <windows.h>

static char buffer[1 << 20];

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: wine-read-floor.exe LIST\n");
        return 2;
    }
    FILE* list = fopen(argv[1], "rb");
    if (list == NULL) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    char name[8192];
    wchar_t wide[8192];
    long long bytes = 0;
    long files = 0;
    int c;
    size_t n = 0;
    while ((c = fgetc(list)) != EOF) {
        if (c != '\0') {
            if (n + 1 < sizeof name) name[n++] = (char)c;
            continue;
        }
        name[n] = '\0';
        /* A name that does not fit or is not UTF-8 would leave a file out of the floor. */
        if (n + 1 >= sizeof name || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1,
                                                          wide, 8192) == 0) {
            fprintf(stderr, "cannot read the name %s\n", name);
            return 1;
        }
        HANDLE file = CreateFileW(wide, GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                  OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
        if (file == INVALID_HANDLE_VALUE) {
            fprintf(stderr, "cannot open %s\n", name);
            return 1;
        }
        n = 0;
        DWORD got;
        while (ReadFile(file, buffer, sizeof buffer, &got, NULL) && got > 0) bytes += got;
        CloseHandle(file);
        ++files;
    }
    fclose(list);
    printf("%ld files, %lld bytes\n", files, bytes);
    return 0;
}
