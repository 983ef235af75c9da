// varnek-workbook: reads one workbook for the program, in a process of its own (see
// platform/workbookprocess.h).
#include "platform/workbookprocess.h"

int main(int argc, char **argv)
{
    return Workbook::readerMain(argc, argv);
}
