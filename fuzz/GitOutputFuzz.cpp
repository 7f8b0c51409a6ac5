#include "FuzzInput.h"
#include "git/DiffText.h"
#include "git/GitFileStatus.h"
#include "sites/git/GitOutputParsing.h"

// The outputs of git that the repository screens read: a log page, the branch list, the status
// (and its sorting into staged and unstaged files) and a diff split for display.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora;
    const QString text = fuzz::textOf(data, size);
    (void)sites::parseCommitLog(text);
    (void)sites::parseBranchList(text);
    (void)git::sortStatus(sites::parseStatus(text));
    (void)git::splitForDisplay(text, 4096);
    return 0;
}
