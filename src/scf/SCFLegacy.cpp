// Older configuration formats. Not read yet: every check and reader answers 0
// (unknown format), so the dispatch rejects such files.
#include "scf/SCFFile.h"

BOOL CSCFFile::CheckCon(const char*) {
    return 0;
}
BOOL CSCFFile::CheckCon1(const char*) {
    return 0;
}
BOOL CSCFFile::ReadCon(CFile&) {
    return 0;
}
BOOL CSCFFile::ReadCon(void*) {
    return 0;
}
BOOL CSCFFile::ReadCon1(CFile&) {
    return 0;
}
BOOL CSCFFile::ReadCon1(void*) {
    return 0;
}
