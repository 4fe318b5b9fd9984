#pragma once

#include <cstdint>
#include <string>

class ByteBuffer;

// One frame of the live-translation link: a 17-byte big-endian header (magic,
// type, session id, payload length) and the payload, JSON text or audio.
class Protocol {
public:
    static constexpr uint32_t kMagic = 0x0FFFFFFF;
    static constexpr uint32_t kHeaderSize = 17;
    static constexpr uint8_t kTypeText = 0;
    static constexpr uint8_t kTypeBinary = 1;

    Protocol() = default;
    Protocol(int64_t sessionId, uint8_t type, std::string payload);

    std::string toBytes() const;

    // Reads a header (magic, type, session id, length) from exactly 17 bytes.
    // False, with an Error line, for a wrong magic or a short buffer; the
    // caller then drops the connection.
    bool fromBytes(ByteBuffer& header);

    uint32_t magic = kMagic;
    uint32_t length = 0;
    int64_t sessionId = 0;
    uint8_t type = kTypeText;
    std::string payload;
};
