// A virtual MIFARE Classic 1K card: what a simulated reader reads, writes and
// re-keys when the operator works on a card through it.
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

class MifareCard
{
public:
    static constexpr int kSectors = 16;
    static constexpr int kBlockSize = 16;
    static constexpr int kBlocksPerSector = 4;
    static constexpr int kSectorDataSize = 48;
    static constexpr int kTrailerSize = 16;
    static constexpr int kKeySize = 6;
    static constexpr int kImageSize = kSectors * kBlocksPerSector * kBlockSize;   // 1024

    // A card as it leaves the factory: block 0 holds the 4-byte number, its
    // check byte and maker bytes, every other data block is zero, and every
    // trailer is key A FF×6, access bytes FF 07 80 69, key B FF×6.
    explicit MifareCard(const QByteArray &uid = QByteArray::fromHex("01020304"));

    // A whole 1024-byte image; the card number is the first four bytes.
    static std::optional<MifareCard> fromImage(const QByteArray &image);
    // A card file: either the 1024 raw bytes, or text with the 64 blocks as
    // lines of 16 hex bytes (blanks allowed between pairs; blank lines, lines
    // starting with '#' and "+Sector: N" lines are skipped).
    static std::optional<MifareCard> load(const QString &path, QString *error = nullptr);
    static std::optional<MifareCard> parseText(const QByteArray &text, QString *error = nullptr);

    QByteArray uid() const { return m_image.left(4); }
    const QByteArray &image() const { return m_image; }

    QByteArray sectorData(int sector) const;
    QByteArray trailer(int sector) const;
    QByteArray keyA(int sector) const { return trailer(sector).left(kKeySize); }
    QByteArray accessBytes(int sector) const { return trailer(sector).mid(kKeySize, 4); }
    QByteArray keyB(int sector) const { return trailer(sector).right(kKeySize); }

    // Access conditions are kept and shown, not enforced: a key opens its
    // sector when it equals the stored key of its type.
    bool authenticate(int sector, bool useKeyB, const QByteArray &key) const;

    // Writes the first 48 bytes of data. In sector 0 the maker block (card
    // number and maker bytes) is read-only, as on a real card, and stays.
    void writeSectorData(int sector, const QByteArray &data);
    void setKeyA(int sector, const QByteArray &key);
    void setAccessBytes(int sector, const QByteArray &access);
    void setKeyB(int sector, const QByteArray &key);

    static bool validSector(int sector) { return sector >= 0 && sector < kSectors; }

private:
    explicit MifareCard(QByteArray image, int) : m_image(std::move(image)) {}
    int trailerOffset(int sector) const { return (sector * kBlocksPerSector + 3) * kBlockSize; }

    QByteArray m_image;
};

// Every IC card the simulator has handed out, by card number, so that a card
// taken away and presented again (on any reader of this process) keeps what
// was written to it.
class CardWallet
{
public:
    // The card with this number, made factory-fresh on first use.
    MifareCard &card(const QByteArray &uid);
    void put(const MifareCard &card);
    bool has(const QByteArray &uid) const { return m_cards.count(uid) != 0; }

private:
    std::map<QByteArray, MifareCard> m_cards;
};
