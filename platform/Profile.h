// Read-only reader for a private settings file ("Kurvex.ini") with the Windows
// private-profile rules: section and key names match in any letter case, the first
// occurrence of a section and of a key in it wins, blanks around names and values are
// dropped, a value in matching quotes loses them, and a missing file, section or key gives
// the default. The file is opened for reading only, never created or written.
#pragma once

#include <QString>

class CIniProfile
{
  public:
    CIniProfile() = default;
    explicit CIniProfile(const QString &path) : m_strPath(path) {}

    void SetPath(const QString &path) { m_strPath = path; }
    const QString &Path() const { return m_strPath; }

    // The file is read afresh on every call, as the Windows functions do.
    QString GetProfileString(const QString &section, const QString &key,
                             const QString &defaultValue = QString()) const;
    // Sign and leading digits of the value (CAtoi rules: "12abc" is 12, "abc" is 0);
    // defaultValue when the key is missing or its value is empty.
    int GetProfileInt(const QString &section, const QString &key, int defaultValue) const;

    // Whether section has key (any case); used by tests and diagnostics.
    bool HasKey(const QString &section, const QString &key) const;

  private:
    bool Lookup(const QString &section, const QString &key, QString *value) const;

    QString m_strPath;
};
