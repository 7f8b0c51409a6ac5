#pragma once

#include "git/GitFileStatus.h"
#include "sites/git/GitCommandRunner.h"

#include <QStringList>

namespace velmora::git {

// A long text made ready for a line list: split into lines off the main thread, cut after
// `byteLimit` bytes of text and with every line cut after `lineLimit` characters, so that no
// widget ever lays out one giant text.
struct TextLines {
    QStringList lines;
    qsizetype totalBytes = 0; // of the whole text, in UTF-8
    bool cut = false;         // lines or the end were left out
    QString note;             // says what was left out; empty when nothing was

    QString joined() const { return lines.join(QLatin1Char('\n')); }
};

inline constexpr qsizetype kDisplayByteLimit = 4 * 1024 * 1024;
inline constexpr qsizetype kDisplayLineLimit = 2000;

TextLines splitForDisplay(const QString& text, qsizetype byteLimit = kDisplayByteLimit,
                          qsizetype lineLimit = kDisplayLineLimit);

// "1.5 MB", "120 KB", "12 bytes".
QString byteSizeText(qsizetype bytes);

// The diff of one file as the diff sheet shows it: git's text, or one line "Error loading diff: "
// and the failure when git fails.
TextLines loadFileDiff(const sites::GitCommandRunner& git, const QString& repository, const GitFileStatus& file,
                       bool staged);

} // namespace velmora::git
