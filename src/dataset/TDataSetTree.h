// A DICOM file read as a tree of data elements, for showing its tags: sequences hold items, items
// hold data elements, encapsulated pixel data holds its fragments. Separate from the image reader
// (which keeps a flat list and stops at the pixel data): this one reads the whole file, file meta
// information included, and keeps where each value lies. Every length and offset is checked
// against the bytes there are; a file that ends early or breaks its own structure keeps what was
// read before the fault, and the fault is named in Error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace calyxa {

struct TDataSetNode;

struct TDataElementNode {
    uint16_t Group = 0;
    uint16_t Element = 0;
    char VR[3] = {'U', 'N', 0};                  // as read (explicit VR) or from the dictionary (implicit VR)
    uint32_t Length = 0;                         // as in the stream; 0xFFFFFFFF for an undefined length
    std::vector<uint8_t> Value;                  // the value bytes, in the stream's byte order (none for SQ)
    std::vector<TDataSetNode> Items;             // the items of a sequence
    std::vector<std::vector<uint8_t>> Fragments; // encapsulated pixel data: the offset table and fragments
    bool Encapsulated = false;

    uint32_t Tag() const { return (static_cast<uint32_t>(Group) << 16) | Element; }
    std::string_view VRText() const { return std::string_view(VR, 2); }
    bool IsSequence() const { return VRText() == "SQ"; }
};

struct TDataSetNode {
    std::vector<TDataElementNode> Elements;
};

class TDataSetTree {
public:
    // Reads a file's bytes: a PS3.10 file (preamble, "DICM", file meta information) or a bare data
    // set (implicit or explicit VR little endian, explicit VR big endian, told apart by its first
    // bytes).
    static TDataSetTree Read(std::span<const uint8_t> bytes);
    // Raises EFOpenError when the file cannot be opened, EOutOfMemory above the allocation limit.
    static TDataSetTree ReadFile(const std::filesystem::path& path);

    TDataSetNode Meta;          // group 0002
    TDataSetNode DataSet;       // everything after it
    std::string TransferSyntax; // (0002,0010), trimmed; empty for a bare data set
    bool LittleEndian = true;   // of the data set (the meta group is always little endian)
    bool ExplicitVR = true;
    std::string Error; // empty when the whole file was read

    // The first element with this tag in the data set (top level); nullptr when none.
    const TDataElementNode* Find(uint16_t group, uint16_t element) const;
};

// The depth of sequence nesting read; deeper items are kept as plain bytes.
constexpr int kMaxSequenceDepth = 32;

} // namespace calyxa
