/*
 * Reduces a finished check to a status of 0 or 1, where one counted file that does not play is
 * enough for 1, and gives routes their printed names.
 */
#include "tools/check/check_findings.h"

int FolderCheck::status() const
{
    if (files.empty()) return 1;  // nothing at all will play
    for (const CheckedFile& f : files)
        if (f.counted && !f.plays()) return 1;
    return 0;
}

const char* route_name(FileRoute route)
{
    switch (route) {
    case FileRoute::none:
        return "none";
    case FileRoute::waveout:
        return "waveout";
    case FileRoute::mci_waveaudio:
        return "mci-waveaudio";
    case FileRoute::mci_mpegvideo:
        return "mci-mpegvideo";
    }
    return "none";
}
