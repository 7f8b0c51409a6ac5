#include "platform/UserDefaults.h"

namespace velmora {

UserDefaults::UserDefaults(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

bool UserDefaults::contains(const QString& key) const {
    QMutexLocker lock(&m_mutex);
    return m_settings->contains(key);
}

QVariant UserDefaults::value(const QString& key) const {
    QMutexLocker lock(&m_mutex);
    return m_settings->value(key);
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const {
    const QVariant v = value(key);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        return s == QStringLiteral("true") || s == QStringLiteral("1");
    }
    return v.toBool();
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<double> UserDefaults::number(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return d;
}

QByteArray UserDefaults::data(const QString& key) const {
    const QVariant v = value(key);
    return v.isValid() ? v.toByteArray() : QByteArray();
}

void UserDefaults::set(const QString& key, const QVariant& value) {
    QMutexLocker lock(&m_mutex);
    m_settings->setValue(key, value);
    saveUnlessBatched();
}

void UserDefaults::set(const QList<std::pair<QString, QVariant>>& values) {
    QMutexLocker lock(&m_mutex);
    for (const auto& [key, value] : values)
        m_settings->setValue(key, value);
    saveUnlessBatched();
}

void UserDefaults::remove(const QString& key) {
    QMutexLocker lock(&m_mutex);
    m_settings->remove(key);
    saveUnlessBatched();
}

void UserDefaults::sync() {
    QMutexLocker lock(&m_mutex);
    m_settings->sync();
}

void UserDefaults::saveUnlessBatched() {
    if (m_batches == 0)
        m_settings->sync();
}

UserDefaults::Batch::Batch(UserDefaults& defaults)
    : m_defaults(defaults) {
    QMutexLocker lock(&m_defaults.m_mutex);
    ++m_defaults.m_batches;
}

UserDefaults::Batch::~Batch() {
    QMutexLocker lock(&m_defaults.m_mutex);
    --m_defaults.m_batches;
    m_defaults.saveUnlessBatched();
}

QString UserDefaults::filePath() const {
    QMutexLocker lock(&m_mutex);
    return m_settings->fileName();
}

} // namespace velmora
