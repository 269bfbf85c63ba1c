// A message for people, with its English words kept beside it. rfidctl and
// rfidsim speak the user's language, but what they print for programs
// (--json, --csv) must read the same under every locale: a message that goes
// to both carries both, and each output takes its own.
#pragma once

#include <QString>
#include <type_traits>

class Phrase
{
public:
    Phrase() = default;
    // A value that reads the same in every language: an address, a file's
    // name, a number, or words of the readers' own (the window's texts).
    Phrase(const QString &same) : m_english(same), m_local(same) {}   // NOLINT: a value is a phrase
    Phrase(const QString &english, const QString &local) : m_english(english), m_local(local) {}

    const QString &english() const { return m_english; }
    const QString &local() const { return m_local; }
    bool isEmpty() const { return m_english.isEmpty(); }

    // QString::arg on both, each side filled with the same side of `a`.
    Phrase arg(const Phrase &a) const { return {m_english.arg(a.m_english), m_local.arg(a.m_local)}; }
    Phrase arg(const Phrase &a, const Phrase &b) const
    {
        return {m_english.arg(a.m_english, b.m_english), m_local.arg(a.m_local, b.m_local)};
    }
    Phrase arg(const Phrase &a, const Phrase &b, const Phrase &c) const
    {
        return {m_english.arg(a.m_english, b.m_english, c.m_english), m_local.arg(a.m_local, b.m_local, c.m_local)};
    }
    template <typename N, typename = std::enable_if_t<std::is_arithmetic_v<N>>>
    Phrase arg(N n) const
    {
        return {m_english.arg(n), m_local.arg(n)};
    }

    Phrase operator+(const Phrase &o) const { return {m_english + o.m_english, m_local + o.m_local}; }
    bool operator==(const Phrase &o) const { return m_english == o.m_english; }
    bool operator!=(const Phrase &o) const { return !(*this == o); }

private:
    QString m_english;
    QString m_local;
};
