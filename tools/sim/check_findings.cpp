#include "tools/sim/check_findings.h"

int FolderCheck::status() const
{
    if (files.empty()) return 1;  // nothing at all will play
    for (const CheckedFile& f : files)
        if (f.counted && !f.plays) return 1;
    return 0;
}
