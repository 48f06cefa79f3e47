#include "CliCommands.h"

namespace calyxa::cli {

namespace {

constexpr TCliCommand kCommands[] = {
    {"decode", "decode one frame of a DICOM file into a Netpbm file", "FILE OUT [--frame N]",
     "Writes the image buffer exactly as Netpbm: 8-bit grey as P5 (maxval 255), 16-bit grey as\n"
     "P5 (maxval 65535, big-endian samples), colour as P6 (red, green, blue).\n"
     "--frame N selects the frame of encapsulated data, counted from 0 (default 0; a number past\n"
     "the last frame selects the last).\n",
     CliDecode},
    {"tags", "list the data elements of a DICOM file", "FILE",
     "One line per element: (gggg,eeee) VR length preview.\n", CliTags},
    {"scan", "list the folders of a tree that hold DICOM files", "TREE",
     "Lists the folders below TREE that hold DICOM files, as the viewer's folder list shows\n"
     "them: one line per folder, \"Folder:N files (COUNT)\", a tab, the folder's path.\n"
     "Files that cannot be opened are left out and reported on standard error.\n",
     CliScan},
};

} // namespace

std::span<const TCliCommand> CliCommandTable() { return kCommands; }

const TCliCommand* FindCliCommand(std::string_view name)
{
    for (const TCliCommand& c : kCommands)
        if (c.Name == name)
            return &c;
    return nullptr;
}

} // namespace calyxa::cli
