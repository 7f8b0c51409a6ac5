#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace velmora::sites {

// Immutable values describing a project's git state. Every record gets a fresh random id when it
// is made (also when it is decoded), so two records read from the same git output differ while
// copies of one record stay equal. Equality and hashing take the id and one key field.

// How a `date` is written in JSON: seconds since 2001-01-01T00:00:00Z (the deployment history's
// form) or since 1970.
enum class GitDateForm { SinceReferenceDate, SinceEpoch };

class GitCommit {
public:
    GitCommit(QString hash, QString message, QString author, QDateTime date,
              std::optional<QString> branch = std::nullopt);

    const QUuid& id() const { return m_id; }
    const QString& hash() const { return m_hash; }
    const QString& shortHash() const { return m_shortHash; }
    const QString& message() const { return m_message; }
    const QString& author() const { return m_author; }
    const QDateTime& date() const { return m_date; }
    const std::optional<QString>& branch() const { return m_branch; }

    bool operator==(const GitCommit& other) const { return m_id == other.m_id && m_hash == other.m_hash; }

    QJsonObject toJson(GitDateForm form = GitDateForm::SinceReferenceDate) const;
    // Fails with a readable message when a required key is missing or has the wrong type.
    static std::optional<GitCommit> fromJson(const QJsonObject& object, QString* error = nullptr,
                                             GitDateForm form = GitDateForm::SinceReferenceDate);

private:
    QUuid m_id;
    QString m_hash;
    QString m_shortHash;
    QString m_message;
    QString m_author;
    QDateTime m_date;
    std::optional<QString> m_branch;
};

class GitBranch {
public:
    GitBranch(QString name, bool isRemote, std::optional<GitCommit> lastCommit, bool isCurrentBranch);

    const QUuid& id() const { return m_id; }
    const QString& name() const { return m_name; }
    bool isRemote() const { return m_isRemote; }
    const std::optional<GitCommit>& lastCommit() const { return m_lastCommit; }
    bool isCurrentBranch() const { return m_isCurrentBranch; }

    bool operator==(const GitBranch& other) const { return m_id == other.m_id && m_name == other.m_name; }

    QJsonObject toJson(GitDateForm form = GitDateForm::SinceReferenceDate) const;
    static std::optional<GitBranch> fromJson(const QJsonObject& object, QString* error = nullptr,
                                             GitDateForm form = GitDateForm::SinceReferenceDate);

private:
    QUuid m_id;
    QString m_name;
    bool m_isRemote;
    std::optional<GitCommit> m_lastCommit;
    bool m_isCurrentBranch;
};

class GitRepository {
public:
    GitRepository(QString path, QString name, std::optional<QString> remoteURL, QString currentBranch,
                  std::optional<GitCommit> lastCommit, bool isClean);

    const QUuid& id() const { return m_id; }
    const QString& path() const { return m_path; }
    const QString& name() const { return m_name; }
    const std::optional<QString>& remoteURL() const { return m_remoteURL; }
    const QString& currentBranch() const { return m_currentBranch; }
    const std::optional<GitCommit>& lastCommit() const { return m_lastCommit; }
    bool isClean() const { return m_isClean; }

    bool operator==(const GitRepository& other) const { return m_id == other.m_id && m_path == other.m_path; }

    QJsonObject toJson(GitDateForm form = GitDateForm::SinceReferenceDate) const;
    static std::optional<GitRepository> fromJson(const QJsonObject& object, QString* error = nullptr,
                                                 GitDateForm form = GitDateForm::SinceReferenceDate);

private:
    QUuid m_id;
    QString m_path;
    QString m_name;
    std::optional<QString> m_remoteURL;
    QString m_currentBranch;
    std::optional<GitCommit> m_lastCommit;
    bool m_isClean;
};

size_t qHash(const GitCommit& commit, size_t seed = 0);
size_t qHash(const GitBranch& branch, size_t seed = 0);
size_t qHash(const GitRepository& repository, size_t seed = 0);

} // namespace velmora::sites
