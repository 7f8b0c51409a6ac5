#include "FuzzInput.h"
#include "git/DiffText.h"
#include "git/GitFileStatus.h"
#include "sites/git/GitOutputParsing.h"

// The outputs of git that the repository screens read: a log page, the branch list, the status
// (as text and as bytes, and its sorting into staged and unstaged files) and a diff split for display.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora;
    const QString text = fuzz::textOf(data, size);
    (void)sites::parseCommitLog(text);
    (void)sites::parseBranchList(text);
    (void)git::sortStatus(sites::parseStatus(text));
    // The status as git's bytes (names that are not UTF-8), each entry's pathspec and input.
    for (const git::GitFileStatus& file :
         git::sortStatus(sites::parseStatus(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))).unstaged) {
        (void)file.gitPaths();
        (void)file.pathspecInput();
    }
    (void)git::splitForDisplay(text, 4096);
    return 0;
}
