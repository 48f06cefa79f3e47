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
    {"tags", "list the data elements of a DICOM file", "FILE [--json]",
     "One line per element: (gggg,eeee), VR, keyword, length (-1 undefined), the values\n"
     "trimmed of their padding and joined with \"\\\", text in UTF-8 from the file's character\n"
     "set, binary data as its first bytes in hex; the items of a sequence indented below it.\n"
     "--json  writes the data set in the DICOM JSON model instead (file meta information left out).\n"
     "A file whose structure breaks is listed up to the fault, which is named on standard error\n"
     "(exit code 65).\n",
     CliTags},
    {"scan", "list the folders of a tree that hold DICOM files", "TREE",
     "Lists the folders below TREE that hold DICOM files, as the viewer's folder list shows\n"
     "them: one line per folder, \"Folder:N files (COUNT)\", a tab, the folder's path.\n"
     "Files that cannot be opened are left out and reported on standard error.\n",
     CliScan},
    {"series", "list the patients, studies and series of a tree", "PATH [--json]",
     "Lists the series below PATH (a folder, or a DICOMDIR for its file-set) as the viewer's\n"
     "Series list shows them: one line per series with the patient, the study's date and\n"
     "description, the series' number, description, modality and image count, tab-separated,\n"
     "then the order of its images (position, instance number or file name) and any warnings\n"
     "(duplicate positions, gaps between slices, repeated instance numbers).\n"
     "A folder with a DICOMDIR is read from it; one that cannot be used is named on standard\n"
     "error and the folder is scanned instead.\n"
     "--json  writes [{PatientName, PatientID, studies: [{StudyInstanceUID, StudyDate,\n"
     "        StudyDescription, series: [{SeriesInstanceUID, SeriesNumber, SeriesDescription,\n"
     "        Modality, order, warnings, instances: [{file, InstanceNumber, frames}]}]}]}],\n"
     "        the instances in reading order, file as found (PATH joined with the path below it).\n",
     CliSeries},
    {"export", "write every DICOM image of a tree as a JPEG file", "TREE OUTDIR [--jobs N] [--quiet]",
     "Finds the DICOM files below TREE as the viewer's folder scan does and writes each as the\n"
     "JPEG file \"Save Image\" makes of it (24-bit colour, quality 80, 4:2:0, 300 dpi), named\n"
     "after the file with \".jpg\" for its extension, into OUTDIR in the same folder structure.\n"
     "Two files that would get one name in a folder (letter case aside) get NAME.jpg, NAME-1.jpg,\n"
     "... in scan order; no input file is written over.\n"
     "Files of an earlier export are replaced. OUTDIR is made when missing; OUTDIR inside TREE\n"
     "is never read as input.\n"
     "--jobs N   files exported at a time (default: the number of processors)\n"
     "--quiet    print nothing but the files that failed\n"
     "A progress line shows on standard error when it is a terminal; a summary line ends the\n"
     "run on standard output. A file that fails is named on standard error with the reason and\n"
     "the run goes on: the exit code is 0 when every file was written, 1 when some failed, 64\n"
     "on a wrong call or when OUTDIR cannot be made.\n",
     CliExport},
    {"thumbs", "make the viewer's thumbnails of the files in a folder", "FOLDER OUTDIR",
     "Builds the thumbnail of every file directly in FOLDER as the viewer does (fitted into\n"
     "255 x 255 pixels, a JPEG of quality 80) and writes it as OUTDIR/NAME.jpg, NAME being the\n"
     "file's name without its extension (OUTDIR is made if missing). One line per file: the\n"
     "name, a tab, the thumbnail's size, a tab, the build time. A file that cannot be read or\n"
     "decoded (damaged, or in a layout or compression the reader does not decode) gets the\n"
     "viewer's red 32 x 32 placeholder, one without an image (no pixel data) a black picture;\n"
     "either is named on standard error with the reason, and the exit code is then 1.\n",
     CliThumbs},
    {"query", "search an archive (PACS) for studies",
     "SERVER [--patient NAME] [--id ID] [--date FROM-TO] [--modality M] [--accession A] [--json]",
     "SERVER is a DICOMweb service by its base URL (http://host:8042/dicom-web; a user and a\n"
     "password may stand in it: https://user:password@host/dicom-web) or a DIMSE peer as\n"
     "AET@host:port. The password may come from the environment variable CALYXA_ARCHIVE_PASSWORD\n"
     "instead (a URL with a user and no password), a bearer token from CALYXA_ARCHIVE_TOKEN (a URL\n"
     "without a user), so that neither stands on the command line. https verifies the server's\n"
     "certificate against the system's store.\n"
     "One line per study: the patient's name and ID, the study's date, description, modalities,\n"
     "number of instances and Study Instance UID, tab-separated.\n"
     "--patient NAME    the patient's name; '*' and '?' are wildcards (DOE* finds DOE^JANE)\n"
     "--id ID           the patient ID\n"
     "--date FROM-TO    the study date, YYYYMMDD: one day, FROM-TO, FROM- or -TO\n"
     "--modality M      a modality in the study (CT, MR, ...)\n"
     "--accession A     the accession number\n"
     "--json            writes [{PatientName, PatientID, StudyInstanceUID, StudyDate, StudyDescription,\n"
     "                  ModalitiesInStudy, NumberOfStudyRelatedInstances}], one object a study\n"
     "                  (modalities joined with \"\\\", the count null when the server gives none).\n"
     "An archive that cannot be reached or stops answering exits with 69, one that refuses the\n"
     "user name, password or token with 77, an answer that breaks the protocol with 65.\n",
     CliQuery},
    {"retrieve", "fetch a study or a series from an archive (PACS)", "SERVER STUDY_UID [SERIES_UID] OUTDIR",
     "Fetches the study (or the one series) into OUTDIR/STUDY_UID/SERIES_UID/SOP_INSTANCE_UID.dcm;\n"
     "instances OUTDIR holds already are not fetched again, and a retrieval that fails or is\n"
     "interrupted leaves whole files only (and what it left under temporary names is cleared\n"
     "away by the next call). SERVER and its password or token as for \"query\".\n"
     "Prints the study's (or the series') folder, a tab, and the number of instances it holds\n"
     "with how many were fetched now. A progress line shows on standard error when it is a\n"
     "terminal. Exit codes as for \"query\"; 73 when OUTDIR cannot be written.\n",
     CliRetrieve},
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
