#pragma once
// The confinement of the workbook helper (varnek-workbook, see workbookprocess.h). Before it
// parses anything of a workbook from outside, the helper takes no_new_privs, a file-size limit of
// 0 (no file it writes grows) and a system-call filter that lets it read what it holds, write its
// answer, use memory and threads of its own, and nothing else: it opens no file, sees no file's
// status by its path, makes no socket, starts and traces no process and signals none but itself.
// A call is allowed only with the arguments the reading needs: fcntl reads and sets its own
// descriptors' flags (never O_ASYNC), copies them and reads a memory file's seals, and names no
// other process (no owner or signal of a descriptor's input and output) and takes no lease or
// lock. Whatever a crafted file makes the parsers (ours, FreeXL, zlib, libexpat) do, the process
// reaches nothing beyond the descriptors it was handed: not the program's memory, not the
// program itself by a signal, not the database, not the display, not the user's files, not
// another program's use of the workbook.
//
// Some calls are trapped and answered here. An open of "/proc/self/fd/N" for reading, where N is
// a memory file of the process's own (memfd_create): FreeXL reads a workbook from a path only,
// and the .xls reader hands it the checked workbook in such a file. The answer is a new
// descriptor of that file that shares its position with N (FreeXL's reading can be followed by
// N's position). And the status of a descriptor of its own (newfstatat and statx with an empty
// path, as the C library and Qt ask for fstat): answered by fstat; any path is refused.
#include <QString>

namespace Workbook {

// Confines this process for good; threads started later inherit it. False, with the reason in
// *why, when the system cannot: then the helper must not read the workbook at all.
bool confineReader(QString *why);

} // namespace Workbook
