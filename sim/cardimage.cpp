/*
 * Keeps a whole card as one flat 1024-byte array and works out block positions from the sector
 * number. Images from outside have their size checked first, so the accessors can cut fixed
 * ranges. An invalid sector or a key of the wrong length reads as empty, fails to authenticate or
 * leaves the card unchanged. CardWallet hands out references, so changes made through them stay in
 * the wallet.
 */
#include "sim/cardimage.h"

#include "protocol/parse.h"

#include <QFile>

MifareCard::MifareCard(const QByteArray &uid) : m_image(kImageSize, '\0')
{
    // A short number is padded with zeros and a long one cut, so the loop can read four bytes.
    const QByteArray number = uid.left(4).leftJustified(4, '\0');
    char bcc = 0;
    for (int i = 0; i < 4; ++i) {
        m_image[i] = number.at(i);
        bcc ^= number.at(i);
    }
    // The check byte is the XOR of the four number bytes: 01 02 03 04 gives 04.
    m_image[4] = bcc;
    // SAK and ATQA of a Classic 1K, then maker bytes.
    const QByteArray maker = QByteArray::fromHex("0804006263646566676869");
    // Eleven bytes from offset 5 fill block 0 exactly to its end at 15.
    m_image.replace(5, maker.size(), maker);
    const QByteArray factoryTrailer = QByteArray::fromHex("FFFFFFFFFFFFFF078069FFFFFFFFFFFF");
    for (int s = 0; s < kSectors; ++s)
        m_image.replace(trailerOffset(s), kTrailerSize, factoryTrailer);
}

std::optional<MifareCard> MifareCard::fromImage(const QByteArray &image)
{
    if (image.size() != kImageSize)
        return std::nullopt;
    return MifareCard(image, 0);
}

std::optional<MifareCard> MifareCard::parseText(const QByteArray &text, QString *error)
{
    QByteArray image;
    int lineNo = 0;
    for (const QByteArray &raw : text.split('\n')) {
        // Skipped lines count too, so an error names the line as an editor shows it.
        ++lineNo;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith("+Sector"))
            continue;
        QByteArray digits = line;
        digits.replace(' ', "").replace('\t', "");
        const std::optional<QByteArray> block = parseHexPairs(QString::fromLatin1(digits));
        if (!block || block->size() != kBlockSize) {
            if (error)
                *error = QStringLiteral("line %1: a block is 16 bytes as 32 hex digits").arg(lineNo);
            return std::nullopt;
        }
        image += *block;
    }
    if (image.size() != kImageSize) {
        if (error)
            *error = QStringLiteral("%1 blocks found, a 1K card has 64").arg(image.size() / kBlockSize);
        return std::nullopt;
    }
    return MifareCard(image, 0);
}

std::optional<MifareCard> MifareCard::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    const QByteArray content = file.readAll();
    if (content.size() == kImageSize) {
        // 1024 bytes can only be a raw image: the text form needs at least 2048.
        return fromImage(content);
    }
    return parseText(content, error);
}

QByteArray MifareCard::sectorData(int sector) const
{
    if (!validSector(sector))
        return QByteArray();
    // Stops short of the trailer: sector 2 gives bytes 128 to 175.
    return m_image.mid(sector * kBlocksPerSector * kBlockSize, kSectorDataSize);
}

QByteArray MifareCard::trailer(int sector) const
{
    if (!validSector(sector))
        return QByteArray();
    return m_image.mid(trailerOffset(sector), kTrailerSize);
}

bool MifareCard::authenticate(int sector, bool useKeyB, const QByteArray &key) const
{
    if (!validSector(sector) || key.size() != kKeySize)
        return false;
    return key == (useKeyB ? keyB(sector) : keyA(sector));
}

void MifareCard::writeSectorData(int sector, const QByteArray &data)
{
    if (!validSector(sector) || data.size() < kSectorDataSize)
        return;
    // In sector 0 the first 16 bytes of data are passed over, not shifted: data bytes 16 to 47
    // still land in blocks 1 and 2.
    const int first = sector == 0 ? 1 : 0;
    const int base = sector * kBlocksPerSector * kBlockSize;
    for (int b = first; b < 3; ++b)
        m_image.replace(base + b * kBlockSize, kBlockSize, data.mid(b * kBlockSize, kBlockSize));
}

void MifareCard::setKeyA(int sector, const QByteArray &key)
{
    if (validSector(sector) && key.size() == kKeySize)
        m_image.replace(trailerOffset(sector), kKeySize, key);
}

void MifareCard::setAccessBytes(int sector, const QByteArray &access)
{
    if (validSector(sector) && access.size() == 4)
        m_image.replace(trailerOffset(sector) + kKeySize, 4, access);
}

void MifareCard::setKeyB(int sector, const QByteArray &key)
{
    // Key B follows six bytes of key A and four access bytes: in sector 0, bytes 58 to 63.
    if (validSector(sector) && key.size() == kKeySize)
        m_image.replace(trailerOffset(sector) + kKeySize + 4, kKeySize, key);
}

MifareCard &CardWallet::card(const QByteArray &uid)
{
    // Map nodes stay put, so the returned reference survives later insertions, until put()
    // replaces this number.
    auto it = m_cards.find(uid);
    if (it == m_cards.end())
        it = m_cards.emplace(uid, MifareCard(uid)).first;
    return it->second;
}

void CardWallet::put(const MifareCard &card)
{
    // emplace() would keep an existing entry, so the old card has to go first.
    m_cards.erase(card.uid());
    m_cards.emplace(card.uid(), card);
}
