/*
 * Turns Message variants into length-prefixed binary frames and back. Going out, appendFrame lets
 * Writer put a type code and the fields into a scratch buffer, then sends the buffer's size ahead
 * of its bytes. Coming in, decodeMessage cuts the data into frame bodies, and decodeFrameBody
 * picks the variant alternative from the code and lets Reader fill it. The bytes carry no field
 * names, so the Writer::body and Reader::body overloads for a message must handle the same fields
 * in the same order. Reader keeps its first error, so a run of fields can be read and checked
 * once.
 */
#include "roomlogic/Wire.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace roomservice::wire {

// A kind added to the Message variant stays out of the delivery count until it is listed here.
// Both ends must agree on the list, or their received and sent totals drift apart. Ack and Acked
// carry those totals and are not counted themselves.
bool isRoomFrame(const Message &message)
{
    return std::holds_alternative<SetProperties>(message) || std::holds_alternative<Call>(message) ||
           std::holds_alternative<PlayerEntered>(message) || std::holds_alternative<PlayerLeft>(message) ||
           std::holds_alternative<MasterChanged>(message) || std::holds_alternative<PropertiesChanged>(message) ||
           std::holds_alternative<NicknameChanged>(message) || std::holds_alternative<CallEvent>(message);
}

const char *causeName(DisconnectCause cause)
{
    switch (cause) {
    case DisconnectCause::None:
        return "None";
    case DisconnectCause::ClientLeft:
        return "ClientLeft";
    case DisconnectCause::ServerTimeout:
        return "ServerTimeout";
    case DisconnectCause::ServerShutdown:
        return "ServerShutdown";
    case DisconnectCause::WrongApplication:
        return "WrongApplication";
    case DisconnectCause::LimitExceeded:
        return "LimitExceeded";
    case DisconnectCause::ProtocolError:
        return "ProtocolError";
    case DisconnectCause::ConnectionLost:
        return "ConnectionLost";
    case DisconnectCause::ConnectFailed:
        return "ConnectFailed";
    case DisconnectCause::ServerLost:
        return "ServerLost";
    case DisconnectCause::CertificateRejected:
        return "CertificateRejected";
    }
    // Reached by a value with no enumerator, which a cast from an integer can produce.
    return "Unknown";
}

namespace {

// The byte in front of each encoded Value. False and true have a tag each, so a bool needs no
// payload and the tags stop matching the variant's indexes after it: string is index 4 but tag 5.
// Changing a number breaks decoding at the other end.
enum Tag : std::uint8_t {
    TagNull = 0,
    TagInt = 1,
    TagFloat = 2,
    TagFalse = 3,
    TagTrue = 4,
    TagString = 5,
    TagPlayer = 6,
    TagStringList = 7,
};

// Client operations take codes from 1, server events from 64, in the order of
// the Message variant.
constexpr std::size_t kFirstServerIndex = 9;
constexpr std::uint8_t kFirstServerCode = 64;
// Taken from the variant, so a type appended there widens the range of accepted server codes by
// itself.
constexpr std::size_t kMessageKinds = std::variant_size_v<Message>;

// Hello at index 0 gives 1, Ack at 8 gives 9, Welcome at 9 gives 64 and Redirect at 22 gives 64 +
// 13 = 77. A type inserted in the middle of the variant would shift the codes of those after it.
std::uint8_t opCode(std::size_t index)
{
    return index < kFirstServerIndex ? static_cast<std::uint8_t>(index + 1)
                                     : static_cast<std::uint8_t>(kFirstServerCode + (index - kFirstServerIndex));
}

// Inverse of opCode. Codes 0, 10 to 63 and 78 upwards belong to no message; for them index is left
// untouched.
bool indexForCode(std::uint8_t code, std::size_t &index)
{
    if (code >= 1 && code <= kFirstServerIndex) {
        index = code - 1u;
        return true;
    }
    if (code >= kFirstServerCode && code < kFirstServerCode + (kMessageKinds - kFirstServerIndex)) {
        index = kFirstServerIndex + (code - kFirstServerCode);
        return true;
    }
    return false;
}

// Appends to a string it does not own, which must outlive the Writer. It applies no limits: a list
// longer than kMaxListItems encodes here but is refused by Reader::count, so callers have to stay
// within it.
class Writer {
public:
    explicit Writer(std::string &out) : m_out(out) {}

    void byte(std::uint8_t b) { m_out.push_back(static_cast<char>(b)); }
    // Seven bits per byte, lowest group first, with the top bit set on each byte but the last. 300
    // becomes 0xAC 0x02: its low seven bits 0x2C plus the top bit, then 300 >> 7 = 2. Zero still
    // takes one byte.
    void varint(std::uint64_t v)
    {
        while (v >= 0x80) {
            byte(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        byte(static_cast<std::uint8_t>(v));
    }
    // Zigzag coding, which keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3.
    // Sent as plain unsigned, -1 would take five bytes.
    void i32(std::int32_t v)
    {
        const auto u = static_cast<std::uint32_t>(v);
        // v >> 31 is all ones for a negative v and zero otherwise, so the XOR flips the shifted
        // bits only for negatives. For -1 that is 0xFFFFFFFE ^ 0xFFFFFFFF = 1.
        varint((u << 1) ^ static_cast<std::uint32_t>(v >> 31));
    }
    void boolean(bool b) { byte(b ? 1 : 0); }
    void str(std::string_view s)
    {
        // The length counts bytes and no terminator is written, so embedded zero bytes survive.
        varint(s.size());
        m_out.append(s);
    }
    // The last branch takes what the earlier ones leave, which is StringList alone. A new Value
    // alternative needs its own branch before it and a matching case in Reader::value.
    void value(const Value &v)
    {
        std::visit(
            [this](const auto &x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    byte(TagNull);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    byte(TagInt);
                    i32(x);
                } else if constexpr (std::is_same_v<T, float>) {
                    byte(TagFloat);
                    const auto bits = std::bit_cast<std::uint32_t>(x);
                    // Lowest byte first, whatever the machine's own byte order: 1.0f has the bits
                    // 0x3F800000 and goes out as 00 00 80 3F.
                    for (int i = 0; i < 4; ++i) {
                        byte(static_cast<std::uint8_t>(bits >> (8 * i)));
                    }
                } else if constexpr (std::is_same_v<T, bool>) {
                    byte(x ? TagTrue : TagFalse);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    byte(TagString);
                    str(x);
                } else if constexpr (std::is_same_v<T, PlayerRef>) {
                    byte(TagPlayer);
                    i32(x.actor);
                } else {
                    byte(TagStringList);
                    varint(x.size());
                    for (const auto &s : x) {
                        str(s);
                    }
                }
            },
            v);
    }
    void values(const std::vector<Value> &vs)
    {
        varint(vs.size());
        for (const auto &v : vs) {
            value(v);
        }
    }
    void properties(const Properties &p)
    {
        varint(p.size());
        for (const auto &[k, v] : p) {
            str(k);
            value(v);
        }
    }
    void player(const PlayerInfo &p)
    {
        i32(p.actor);
        str(p.nickname);
        boolean(p.active);
        properties(p.properties);
    }

    void body(const Hello &m)
    {
        varint(m.protocol);
        str(m.appId);
        str(m.gameVersion);
        str(m.nickname);
    }
    void body(const SetNickname &m) { str(m.nickname); }
    void body(const CreateRoom &m)
    {
        str(m.room);
        varint(m.maxPlayers);
        varint(m.playerTtlMs);
        properties(m.properties);
        // Reader::body takes the end of the frame to mean zero. That works only while this is the
        // last field; with another one after it, the reader could not tell which of the two is
        // present.
        if (m.redirects != 0) {
            varint(m.redirects);
        }
    }
    void body(const JoinRoom &m)
    {
        str(m.room);
        properties(m.properties);
    }
    void body(const Rejoin &m)
    {
        str(m.room);
        str(m.token);
        varint(m.received);
        varint(m.sent);
    }
    void body(const Ack &m) { varint(m.received); }
    void body(const Acked &m) { varint(m.received); }
    void body(const Redirect &m)
    {
        byte(static_cast<std::uint8_t>(m.op));
        str(m.url);
        str(m.room);
    }
    void body(const LeaveRoom &m) { boolean(m.asInactive); }
    void body(const SetProperties &m)
    {
        i32(m.actor);
        properties(m.properties);
    }
    void body(const Call &m)
    {
        i32(m.viewId);
        str(m.method);
        byte(static_cast<std::uint8_t>(m.target));
        i32(m.targetActor);
        values(m.args);
    }
    void body(const Welcome &) {}
    void body(const Joined &m)
    {
        str(m.room);
        i32(m.actor);
        i32(m.master);
        varint(m.maxPlayers);
        varint(m.playerTtlMs);
        str(m.token);
        varint(m.players.size());
        for (const auto &p : m.players) {
            player(p);
        }
    }
    void body(const Rejoined &m)
    {
        i32(m.actor);
        varint(m.received);
        varint(m.missed);
    }
    void body(const OpFailed &m)
    {
        byte(static_cast<std::uint8_t>(m.op));
        i32(m.code);
        str(m.message);
    }
    void body(const PlayerEntered &m) { player(m.player); }
    void body(const PlayerLeft &m) { i32(m.actor); }
    void body(const MasterChanged &m) { i32(m.actor); }
    void body(const PropertiesChanged &m)
    {
        i32(m.actor);
        properties(m.properties);
        i32(m.sender);
    }
    void body(const NicknameChanged &m)
    {
        i32(m.actor);
        str(m.nickname);
    }
    void body(const CallEvent &m)
    {
        i32(m.sender);
        i32(m.viewId);
        str(m.method);
        values(m.args);
    }
    void body(const Error &m)
    {
        i32(m.code);
        str(m.message);
    }
    void body(const Disconnect &m)
    {
        byte(static_cast<std::uint8_t>(m.cause));
        str(m.message);
    }

private:
    std::string &m_out;
};

void writeBody(std::string &out, const Message &message)
{
    Writer w(out);
    // The code has to come first, as decodeFrameBody reads it before it knows which fields follow.
    w.byte(opCode(message.index()));
    std::visit([&w](const auto &m) { w.body(m); }, message);
}

// Every read checks the bytes left; the first failure sticks and names itself.
class Reader {
public:
    explicit Reader(std::string_view in) : m_in(in) {}

    bool ok() const { return m_error == nullptr; }
    const char *error() const { return m_error; }
    bool atEnd() const { return m_pos == m_in.size(); }
    // Stores the pointer, not a copy, so why must outlive the Reader; the callers pass string
    // literals.
    void fail(const char *why)
    {
        if (!m_error) {
            m_error = why;
        }
    }

    // After a failure this returns 0 and the position stays put, so the rest of a body overload
    // runs on zeros. Zero is also a valid value, so a result counts only once ok() has been
    // checked.
    std::uint8_t byte()
    {
        if (!ok() || m_pos >= m_in.size()) {
            fail("truncated frame");
            return 0;
        }
        return static_cast<std::uint8_t>(m_in[m_pos++]);
    }
    // maxBits is the width of the target type and bounds the bytes read: five for 32 bits, ten for
    // 64.
    std::uint64_t varint(unsigned maxBits = 64)
    {
        std::uint64_t v = 0;
        for (unsigned shift = 0; shift < maxBits; shift += 7) {
            const std::uint8_t b = byte();
            if (!ok()) {
                return 0;
            }
            const std::uint64_t part = b & 0x7fu;
            // The last group fits only in part. For 32 bits the fifth byte has shift 28 and room
            // for four bits, so part must be below 16; for 64 the tenth byte may be 0 or 1.
            // Without this check the excess bits would be lost unnoticed.
            if (shift + 7 > maxBits && (part >> (maxBits - shift)) != 0) {
                fail("varint out of range");
                return 0;
            }
            v |= part << shift;
            if ((b & 0x80) == 0) {
                return v;
            }
        }
        // Reached when the last permitted byte still has its continuation bit set.
        fail("varint too long");
        return 0;
    }
    std::uint32_t u32() { return static_cast<std::uint32_t>(varint(32)); }
    std::int32_t i32()
    {
        const std::uint32_t u = u32();
        // Undoes the zigzag. ~(u & 1) + 1 is 0 for an even u and all ones for an odd one. For u =
        // 3 that gives 1 ^ 0xFFFFFFFF = 0xFFFFFFFE, which is -2.
        return static_cast<std::int32_t>((u >> 1) ^ (~(u & 1) + 1));
    }
    bool boolean()
    {
        const std::uint8_t b = byte();
        if (b > 1) {
            fail("bad bool");
        }
        return b == 1;
    }
    std::string str()
    {
        const std::uint64_t n = varint();
        if (!ok()) {
            return {};
        }
        // Compared with the bytes left, because m_pos + n could wrap for a huge n. m_pos never
        // passes the size, so the subtraction cannot go below zero. A false length fails here
        // before anything is allocated for it.
        if (n > m_in.size() - m_pos) {
            fail("string longer than frame");
            return {};
        }
        std::string s(m_in.substr(m_pos, static_cast<std::size_t>(n)));
        m_pos += static_cast<std::size_t>(n);
        return s;
    }
    // A count of items each taking at least one byte can never exceed what is left.
    std::size_t count()
    {
        const std::uint64_t n = varint();
        // Callers reserve and loop by this number, so it is capped before they see it. With ten
        // bytes left, a count of 11 fails. After an earlier failure n is already 0.
        if (ok() && (n > m_in.size() - m_pos || n > kMaxListItems)) {
            fail("count exceeds frame");
            return 0;
        }
        return static_cast<std::size_t>(n);
    }
    Value value()
    {
        // When the frame has run out, byte() gives 0, which lands on TagNull: the caller gets a
        // null value while ok() is false.
        switch (byte()) {
        case TagNull:
            return std::monostate{};
        case TagInt:
            return i32();
        case TagFloat: {
            std::uint32_t bits = 0;
            for (int i = 0; i < 4; ++i) {
                bits |= static_cast<std::uint32_t>(byte()) << (8 * i);
            }
            return std::bit_cast<float>(bits);
        }
        case TagFalse:
            return false;
        case TagTrue:
            return true;
        case TagString:
            return str();
        case TagPlayer:
            return PlayerRef{i32()};
        case TagStringList: {
            StringList list;
            const std::size_t n = count();
            list.reserve(n);
            for (std::size_t i = 0; i < n && ok(); ++i) {
                list.push_back(str());
            }
            return list;
        }
        default:
            fail("unknown value tag");
            return std::monostate{};
        }
    }
    std::vector<Value> values()
    {
        std::vector<Value> vs;
        const std::size_t n = count();
        vs.reserve(n);
        for (std::size_t i = 0; i < n && ok(); ++i) {
            vs.push_back(value());
        }
        return vs;
    }
    Properties properties()
    {
        Properties p;
        const std::size_t n = count();
        for (std::size_t i = 0; i < n && ok(); ++i) {
            std::string key = str();
            Value v = value();
            // ok() is tested first, so a half-read entry is not stored. A repeated key fails the
            // frame; emplace alone would keep the first value and drop the second in silence.
            if (ok() && !p.emplace(std::move(key), std::move(v)).second) {
                fail("duplicate property key");
            }
        }
        return p;
    }
    PlayerInfo player()
    {
        PlayerInfo p;
        p.actor = i32();
        p.nickname = str();
        p.active = boolean();
        p.properties = properties();
        return p;
    }
    // Checks a range, so it fits enums whose values run without gaps. A byte outside it is still
    // cast and returned, and only ok() tells the caller to drop it. RoomOp passes 1 as minimum
    // because it has no enumerator for 0.
    template <typename E>
    E enumByte(std::uint8_t maxValue, std::uint8_t minValue = 0)
    {
        const std::uint8_t b = byte();
        if (b > maxValue || b < minValue) {
            fail("bad enum value");
        }
        return static_cast<E>(b);
    }

    void body(Hello &m)
    {
        m.protocol = u32();
        m.appId = str();
        m.gameVersion = str();
        m.nickname = str();
    }
    void body(SetNickname &m) { m.nickname = str(); }
    void body(CreateRoom &m)
    {
        m.room = str();
        m.maxPlayers = u32();
        m.playerTtlMs = u32();
        m.properties = properties();
        m.redirects = atEnd() ? 0 : u32();
    }
    void body(JoinRoom &m)
    {
        m.room = str();
        m.properties = properties();
    }
    void body(Rejoin &m)
    {
        m.room = str();
        m.token = str();
        m.received = varint();
        m.sent = varint();
    }
    void body(Ack &m) { m.received = varint(); }
    void body(Acked &m) { m.received = varint(); }
    void body(Redirect &m)
    {
        m.op = enumByte<RoomOp>(static_cast<std::uint8_t>(RoomOp::Rejoin), 1);
        m.url = str();
        m.room = str();
    }
    void body(LeaveRoom &m) { m.asInactive = boolean(); }
    void body(SetProperties &m)
    {
        m.actor = i32();
        m.properties = properties();
    }
    void body(Call &m)
    {
        m.viewId = i32();
        m.method = str();
        m.target = enumByte<Target>(static_cast<std::uint8_t>(Target::AllViaServer));
        m.targetActor = i32();
        m.args = values();
    }
    void body(Welcome &) {}
    void body(Joined &m)
    {
        m.room = str();
        m.actor = i32();
        m.master = i32();
        m.maxPlayers = u32();
        m.playerTtlMs = u32();
        m.token = str();
        const std::size_t n = count();
        for (std::size_t i = 0; i < n && ok(); ++i) {
            m.players.push_back(player());
        }
    }
    void body(Rejoined &m)
    {
        m.actor = i32();
        m.received = varint();
        m.missed = varint();
    }
    void body(OpFailed &m)
    {
        m.op = enumByte<RoomOp>(static_cast<std::uint8_t>(RoomOp::Rejoin), 1);
        m.code = i32();
        m.message = str();
    }
    void body(PlayerEntered &m) { m.player = player(); }
    void body(PlayerLeft &m) { m.actor = i32(); }
    void body(MasterChanged &m) { m.actor = i32(); }
    void body(PropertiesChanged &m)
    {
        m.actor = i32();
        m.properties = properties();
        m.sender = i32();
    }
    void body(NicknameChanged &m)
    {
        m.actor = i32();
        m.nickname = str();
    }
    void body(CallEvent &m)
    {
        m.sender = i32();
        m.viewId = i32();
        m.method = str();
        m.args = values();
    }
    void body(Error &m)
    {
        m.code = i32();
        m.message = str();
    }
    void body(Disconnect &m)
    {
        // ServerLost and CertificateRejected lie above this bound, so a frame carrying either is
        // rejected; clients set those two themselves.
        m.cause = enumByte<DisconnectCause>(static_cast<std::uint8_t>(DisconnectCause::ConnectFailed));
        m.message = str();
    }

    // Returns a view into the input without copying, so it is valid only as long as the data given
    // to the Reader.
    std::string_view take(std::size_t n)
    {
        if (!ok() || n > m_in.size() - m_pos) {
            fail("frame longer than message");
            return {};
        }
        const auto s = m_in.substr(m_pos, n);
        m_pos += n;
        return s;
    }

private:
    std::string_view m_in;
    std::size_t m_pos = 0;
    const char *m_error = nullptr;
};

// Turns the run-time index into the template argument that emplace needs by trying I = 0, 1, 2 and
// so on. The chosen alternative is default-constructed and replaces whatever out held.
template <std::size_t I>
bool emplaceIndex(std::size_t index, Message &out)
{
    if constexpr (I < kMessageKinds) {
        if (index == I) {
            out.emplace<I>();
            return true;
        }
        return emplaceIndex<I + 1>(index, out);
    } else {
        return false;
    }
}

void setError(std::string *error, std::string_view why)
{
    if (error) {
        *error = why;
    }
}

} // namespace

void appendFrame(std::string &out, const Message &message)
{
    // The length prefix comes first but is known last; the body is built in a
    // per-thread scratch buffer that keeps its capacity.
    static thread_local std::string body;
    body.clear();
    writeBody(body, message);
    // Five bytes hold the longest length prefix decodeMessage accepts, a 32-bit varint.
    out.reserve(out.size() + body.size() + 5);
    Writer(out).varint(body.size());
    out += body;
    // Without this, one large message would tie up its memory for the life of the thread. clear()
    // does not give memory back, but swapping with an empty string does.
    if (body.capacity() > 64 * 1024) {
        std::string().swap(body);
    }
}

std::string encodeFrame(const Message &message)
{
    std::string out;
    appendFrame(out, message);
    return out;
}

SharedFrame makeFrame(const Message &message)
{
    auto frame = std::make_shared<std::string>();
    appendFrame(*frame, message);
    return frame;
}

// out is overwritten as soon as the type code is known, so after a false return it may hold a
// partly filled message. error may be null and is written only on failure.
bool decodeFrameBody(std::string_view body, Message &out, std::string *error)
{
    Reader r(body);
    std::size_t index = 0;
    if (!indexForCode(r.byte(), index)) {
        // An empty body also ends up here, since byte() then returns 0 and 0 is no valid code.
        // r.ok() tells the two cases apart.
        setError(error, r.ok() ? "unknown frame type" : r.error());
        return false;
    }
    emplaceIndex<0>(index, out);
    std::visit([&r](auto &m) { r.body(m); }, out);
    // Leftover bytes mean the two ends disagree on the layout. It follows that a field added to a
    // message is rejected by decoders that do not know it.
    if (r.ok() && !r.atEnd()) {
        r.fail("trailing bytes in frame");
    }
    if (!r.ok()) {
        setError(error, r.error());
        return false;
    }
    return true;
}

bool decodeMessage(std::string_view data, std::vector<Message> &out, std::string *error)
{
    if (data.empty()) {
        setError(error, "empty message");
        return false;
    }
    Reader r(data);
    while (!r.atEnd()) {
        // A failed varint makes take fail too, so one check covers both. Each turn uses up at
        // least the length byte, so the loop ends. A length of 0 gives an empty body, which
        // decodeFrameBody refuses as truncated.
        const std::uint64_t n = r.varint(32);
        const std::string_view body = r.take(static_cast<std::size_t>(n));
        if (!r.ok()) {
            setError(error, r.error());
            return false;
        }
        Message m;
        if (!decodeFrameBody(body, m, error)) {
            return false;
        }
        out.push_back(std::move(m));
    }
    return true;
}

// Encodes into a throwaway string and measures it, so the result is the exact wire size with the
// leading count. An empty table takes 1 byte; a single entry a = true takes 4: count, key length,
// key and tag.
std::size_t encodedSize(const Properties &properties)
{
    std::string tmp;
    Writer(tmp).properties(properties);
    return tmp.size();
}

} // namespace roomservice::wire
