// Where the parser stands in the data set's nesting: the sequences and items around the element it
// reads (PS3.5 7.5), of defined or undefined length. Only the elements outside every sequence
// describe the image; those inside items belong to the item (an icon, a functional group, a LUT).
#pragma once

#include <cstdint>
#include <vector>

namespace calyxa {

struct TNestingLevel {
    uint32_t Tag = 0;       // the sequence's tag (for an item too: the sequence it belongs to)
    bool Item = false;      // an item, else a sequence
    bool Fragments = false; // a sequence of encapsulated pixel data: its items are fragments
    int Index = 0;          // an item's place in its sequence (0 is the first)
    int Items = 0;          // a sequence's items so far
    int64_t End = -1;       // where a defined length ends; -1 for an undefined length
};

class TElementNesting {
public:
    // Closes the sequences and items of defined length that end at or before the position.
    void LeaveEnded(int64_t position);
    // A sequence element (or an element of undefined length, taken as one) whose value begins at
    // valueStart; length -1 is undefined. fragments: encapsulated pixel data inside an item.
    void EnterSequence(uint32_t tag, int64_t length, int64_t valueStart, bool fragments = false);
    // An item tag (FFFE,E000) whose value begins at valueStart. Returns false when the item is a
    // fragment of encapsulated pixel data, whose bytes the caller skips; nothing is entered then.
    bool EnterItem(int64_t length, int64_t valueStart);
    // Opens a level as it stands.
    void Push(const TNestingLevel& level) { fLevels.push_back(level); }
    // An item delimitation item (FFFE,E00D): the innermost item ends.
    void LeaveItem();
    // A sequence delimitation item (FFFE,E0DD): the innermost sequence ends, with any item of it.
    void LeaveSequence();

    // 0 outside every sequence.
    int Depth() const { return static_cast<int>(fLevels.size()); }
    const std::vector<TNestingLevel>& Levels() const { return fLevels; }

private:
    std::vector<TNestingLevel> fLevels;
};

} // namespace calyxa
