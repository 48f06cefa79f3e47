// The presentation contexts a retrieval proposes (PS3.8 7.1.1.13, PS3.7 D.3.3.2): which storage SOP
// classes we take and in which transfer syntaxes. Each compressed syntax the reader decodes gets a
// context of its own, so that the archive can send an instance as it holds it instead of
// transcoding it; one context per SOP class carries the uncompressed syntaxes every archive can send.
#pragma once

#include <string>
#include <vector>

namespace calyxa::archive {

struct TDimseContext {
    std::string AbstractSyntax;
    std::vector<std::string> TransferSyntaxes;
};

// The uncompressed transfer syntaxes, in our order of preference.
const std::vector<std::string>& UncompressedSyntaxes();
// The compressed transfer syntaxes the reader decodes, most common in archives first.
const std::vector<std::string>& CompressedSyntaxes();
// Every syntax we take, compressed ones first (what an acceptor of ours prefers: the sender's own).
std::vector<std::string> AcceptedSyntaxes();

// The storage SOP classes proposed when we cannot ask the archive which ones a retrieval holds:
// images first, then the objects that travel with them (presentation states, reports, documents).
const std::vector<std::string>& CommonStorageClasses();

// Storage contexts for the SOP classes given (duplicates ignored), at most maxContexts of them:
// first one uncompressed context for every class (those past the budget are dropped), then the
// compressed syntaxes, each one for every class in turn, while the budget lasts.
std::vector<TDimseContext> StorageContexts(const std::vector<std::string>& sopClasses, size_t maxContexts);

// Whether a transfer syntax UID is one the reader takes.
bool IsAcceptedSyntax(const std::string& uid);

} // namespace calyxa::archive
