/*
 * Turns a frame into bytes as the 17-byte header followed by the payload, and reads a received
 * header back into the fields; the payload itself is left for the caller to read, `length` bytes
 * of it.
 */
#include "speech/Protocol.h"

#include <stdexcept>

#include "core/ByteBuffer.h"
#include "core/Logger.h"

// length is fixed from the payload size here; changing payload afterwards does not update it.
Protocol::Protocol(int64_t sessionId, uint8_t type, std::string payload)
    : length(static_cast<uint32_t>(payload.size())), sessionId(sessionId), type(type), payload(std::move(payload)) {}

std::string Protocol::toBytes() const {
    ByteBuffer buffer;
    buffer.WriteUInt32(magic);
    buffer.WriteUInt8(type);
    buffer.WriteUInt64(static_cast<uint64_t>(sessionId));
    buffer.WriteUInt32(length);
    buffer.WriteBytes(payload.data(), payload.size());
    size_t size = buffer.Readable();
    return std::string(reinterpret_cast<const char*>(buffer.Data()), size);
}

bool Protocol::fromBytes(ByteBuffer& header) {
    try {
        magic = header.ReadUInt32();
        // A wrong magic leaves type, session id and length as they were.
        if (magic != kMagic) {
            LOG_ERROR(L"Protocol fromBytes unknown crc");
            return false;
        }
        type = header.ReadUInt8();
        sessionId = static_cast<int64_t>(header.ReadUInt64());
        length = header.ReadUInt32();
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR(L"Protocol fromBytes err:%hs", e.what());
        return false;
    }
}
