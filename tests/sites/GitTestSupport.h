#pragma once

#include <QString>
#include <QStringList>

namespace velmora::test {

// Runs git for a test fixture (not through the code under test) with a fixed author and
// committer, so commits can be made under a temporary HOME. Fails the test when git fails.
QString git(const QString& folder, const QStringList& arguments);
// A new repository with one commit of `README` in `folder`, on branch main.
void makeRepository(const QString& folder);
// Adds a commit that changes a file; `subject` becomes the commit's subject.
void commitFile(const QString& folder, const QString& file, const QString& subject,
                qint64 authorTime = 1700000000);

} // namespace velmora::test
