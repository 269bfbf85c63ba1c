-- rfidreader.lua: Wireshark/tshark (4.0) dissector for the UDP protocol that
-- the network RFID card readers and the commissioning tool speak.
--
-- Load it with   tshark -X lua_script:rfidreader.lua ...   or copy it into
-- the personal Lua plugins folder of Wireshark.
--
-- Every datagram is one frame: a kind byte, then the kind's fields. Numbers
-- are little-endian, addresses are four bytes in dotted order, texts are GBK
-- without terminator. No checksum and no length field: the datagram's own
-- length delimits the frame. "guard" is the four-byte command guard the
-- reader firmware requires (55 AA 66 99 in the tool).
--
-- Commands (tool -> reader)
--   A6 search             0 kind (1 byte in all)
--   69 acknowledgement    0 kind | 1..8 bytes 1..8 of the report acknowledged
--   F9 network params     0 kind | 1 ip(4) | 5 mask(4) | 9 server ip(4) | 13 server MAC(6)
--                         19 gateway(4) | 23 gateway MAC(6) | 29 dev no(2) | 31 port(2)
--                         33 factory serial(4) | 37 flags | 38 guard        (42 bytes)
--   5A display+beep       0 kind | 1 dev no(2) | 3 beep | 4 display delay | 5.. text to the end
--   5B display+voice      0 kind | 1 dev no(2) | 3 beep | 4 relay code | 5 relay delay(2)
--                         7 display delay | 8 zero | 9 text bytes t (36) | 10 voice count v (3)
--                         11 text(t) | 11+t voice codes(v) | then guard     (54 bytes)
--   5C display+TTS        as 5B up to 8 | 9 text bytes t (34) | 10 TTS bytes n
--                         11 text(t) | 11+t TTS text(n) | then guard        (49+n bytes)
--   78 relay              0 kind | 1 dev no(2) | 3 relay code | 4 relay delay(2)  (6 bytes)
--   3B sector read        0 kind | 1 dev no(2) | 3 01 | 4 card(n) | 4+n sector | 5+n key type
--                         6+n key(6)                                         (12+n bytes)
--   3D sector write       as 3B, then 12+n sector data(d >= 48) | guard     (16+n+d; n = 4)
--   3A key change         as 3B with 5+n = key type + change mode (read as KEY_CHANGE_READINGS), then
--                         12+n new trailer(16: key A 6, access 4, key B 6) | guard  (32+n)
--   4B active read mode   0 kind | 1 dev no(2) | 3 00 | 4 guard                   (8 bytes)
--                         0 kind | 1 00 00 | 3 01 | 4 sector (+80 key B) | 5 key(6) | 11 guard (15)
-- Reports (reader -> tool); the first nine bytes are the report header
--   F2 device info        0 kind | 1 ip(4) | 5 mask(4) | 9 port(2) | 11 dev no(2) | 13 gateway(4)
--                         17 gateway MAC(6) | 23 server ip(4) | 27 server MAC(6)
--                         33 flags bits 1..0 | 34 flags bits 5..0 | 35 factory serial(4)
--                         39.. hardware serial                              (>= 39 bytes)
--   F3 address            0 kind | 1 ip(4) | rest not used                   (>= 9 bytes)
--   C1/D1/CF/DF card      0 kind | 1 ip(4) | 5 dev no(2) | 7 packet no(2), then
--                         C1: 9 unused | 10 card(4) | 14.. hardware serial   (>= 14)
--                         D1: 9 card(4) | 13 unused | 14.. hardware serial   (>= 13)
--                         CF, DF: 9 unused(2) | 11 card(4) | 15.. serial     (>= 15)
--   C3 sector data        head as C1 | 9 units in transfer | 10 units before | 11 units here u
--                         12 card(4) | 16 payload(48 * u)                    (16+48u)
--   C5 sector read reply  0 kind | 1 ip(4) | 5 dev no(2) | 7 unused | 8 card(4) | 12 sector
--                         13 result | 14 sector data(48), on result 0        (14, or 62)
--   CD sector write reply 0 kind | 1 command answered (3A/3D) | 2 ip(4) | 6 dev no(2)
--                         8 unused | 9 card(4) | 13 unused | 14 result, for 3A/3D (14, or 15)
--
-- The texts shown follow the tool's own message log: device numbers as five
-- digits, card numbers as the hex of the bytes as received and as the ten-digit
-- decimal of those bytes read little-endian, MACs as dash-joined upper-case hex.

local proto = Proto("rfidreader", "RFID network card reader protocol")

local DEFAULT_PORT = 39169
local GUARD = "55AA6699"
-- The tool receives into 1024 bytes; a longer datagram is none of ours.
local MAX_DATAGRAM = 1024
local UNIT = 48   -- bytes of sector data: the three data blocks of one sector

------------------------------------------------------------------------------
-- Names

local KIND_NAMES = {
    [0xA6] = "Search request",
    [0x69] = "Acknowledgement",
    [0xF9] = "Network parameters command",
    [0x5A] = "Display and beep command",
    [0x5B] = "Display, voice and relay command",
    [0x5C] = "Display, TTS and relay command",
    [0x78] = "Relay command",
    [0x3B] = "Sector read command",
    [0x3D] = "Sector write command",
    [0x3A] = "Key change command",
    [0x4B] = "Active read mode command",
    [0xF2] = "Device information report",
    [0xF3] = "Address report",
    [0xC1] = "IC card report",
    [0xD1] = "ID card report",
    [0xCF] = "IC card leave report",
    [0xDF] = "ID card leave report",
    [0xC3] = "Sector data report",
    [0xC5] = "Sector read reply",
    [0xCD] = "Sector write reply",
}

-- The items of the tool's beep pattern list; the index is the wire code.
local BEEP_NAMES = {
    [0] = "短滴一声", "短滴两声", "短滴三声", "长鸣一声", "长鸣两声", "长鸣三声",
    "一长一短", "一长两短", "一长三短", "两长一短", "两长两短", "两长三短",
}

-- The words of the tool's voice segment list; the index is the wire code.
local VOICE_NAMES = {
    [0] = "零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖",
    "拾", "佰", "仟", "万", "点", "分", "角", "元", "设备故障，请看屏幕提示", "无效卡",
    "非本单位卡", "此卡类型不许可", "此卡已挂失", "卡已过期", "剩余次数", "余额不足", "次数不足", "密码错误", "记录已满", "本餐",
    "当天", "累计消费已超出", "累计次数已超出", "卡号", "机号", "余额", "本次消费", "本次加款", "不允许在此时段刷卡", "消费",
    "充值", "成功", "失败", "请输入密码", "请重新刷卡", "取餐", "没有订餐", "早上好", "中午好", "下午好",
    "晚上好", "已充值", "已取餐", "谢谢", "已消费", "刷卡", "订餐", "次",
}

-- The tool's relay choices; the low half of the relay code.
local RELAY_NAMES = {
    [0] = "全部继电器", "1 号继电器", "2 号继电器", "3 号继电器", "4 号继电器",
    "5 号继电器", "6 号继电器", "7 号继电器", "8 号继电器",
}
local RELAY_ACTIONS = { [0xF] = "switch on", [0xE] = "switch off" }

-- The tool's key type list: index 0 authenticates with key B.
local KEY_TYPES = { [0] = "B 密码", [1] = "A 密码" }
local READ_MODES = { [0] = "card number only", [1] = "active sector read" }
-- The key change's authentication byte: the tool sends its key type index
-- plus its change mode index, a sum two choices can share; the tool, its
-- simulated readers and rfidctl read it this one way, and rfidctl never sends
-- a byte that would be read otherwise than asked. Any other byte has no reading.
local KEY_CHANGE_READINGS = {
    [0] = "key B opens the sector; it changes key A only",
    [1] = "key A opens the sector; it changes key A only",
    [2] = "key A opens the sector; it changes key A and the access bytes",
    [3] = "key A opens the sector; it changes keys A and B and the access bytes",
}
local RESULTS = { [0] = "success", [12] = "card key authentication failed" }

-- The parameter flags in the order of the tool's flags text, labelled as its
-- explanatory line labels them.
local FLAGS = {
    { key = "flag.resend10s", label = "bit7:卡在隔10秒重发" },
    { key = "flag.resend2s",  label = "bit6:卡在隔2秒重发" },
    { key = "flag.resend1s",  label = "bit5:卡在隔1秒重发" },
    { key = "flag.leave",     label = "bit4:卡离开发信息" },
    { key = "flag.dhcp",      label = "bit3:DHCP" },
    { key = "flag.beep",      label = "bit2:刷卡响声" },
    { key = "flag.gwmac",     label = "bit1:网关MAC自动获取" },
    { key = "flag.srvmac",    label = "bit0:远程服务器MAC自动获取" },
}
-- Where each flag sits: {offset, bit}. F2 spreads them over two bytes, F9
-- packs them into one in another order.
local F2_FLAG_BITS = { {34, 5}, {34, 4}, {34, 3}, {34, 2}, {34, 1}, {34, 0}, {33, 1}, {33, 0} }
local F9_FLAG_BITS = { {37, 7}, {37, 6}, {37, 5}, {37, 4}, {37, 3}, {37, 0}, {37, 2}, {37, 1} }

------------------------------------------------------------------------------
-- Fields

local pf = {}      -- key -> ProtoField
local names = {}   -- key -> the field's name, for labels in the tool's forms
local fields = {}

local function field(key, ctor, name, ...)
    local f = ctor("rfidreader." .. key, name, ...)
    pf[key] = f
    names[key] = name
    fields[#fields + 1] = f
end

field("kind", ProtoField.uint8, "Kind", base.HEX, KIND_NAMES)
field("devno", ProtoField.uint16, "Device number", base.DEC)
field("packet", ProtoField.uint16, "Packet number", base.DEC)
field("ip", ProtoField.ipv4, "Reader IPv4 address")
field("card.hex", ProtoField.string, "Card number (hex)")
field("card.dec", ProtoField.uint32, "Card number (decimal)", base.DEC)
field("serial", ProtoField.bytes, "Hardware serial")
field("unused", ProtoField.bytes, "Not used")
field("ack.header", ProtoField.bytes, "Acknowledged report header")
-- Network parameters (F2, F9)
field("mask", ProtoField.ipv4, "Subnet mask")
field("port", ProtoField.uint16, "UDP port", base.DEC)
field("gateway", ProtoField.ipv4, "Gateway IPv4 address")
field("gateway.mac", ProtoField.ether, "Gateway MAC")
field("server", ProtoField.ipv4, "Remote server IPv4 address")
field("server.mac", ProtoField.ether, "Remote server MAC")
field("flags.low", ProtoField.uint8, "Parameter flags, bits 1 and 0", base.HEX)
field("flags.high", ProtoField.uint8, "Parameter flags, bits 5 to 0", base.HEX)
field("flags.byte", ProtoField.uint8, "Flags byte", base.HEX)
field("flags", ProtoField.string, "Parameter flags")
field("flags.value", ProtoField.uint8, "Parameter flags value", base.DEC)
for _, flag in ipairs(FLAGS) do
    field(flag.key, ProtoField.bool, flag.label)
end
field("factory_serial", ProtoField.bytes, "Factory serial")
field("mac.stc", ProtoField.string, "Device MAC (STC series)")
field("mac.ch", ProtoField.string, "Device MAC (CH series)")
-- Display, voice and relay
field("beep", ProtoField.uint8, "Beep pattern", base.DEC, BEEP_NAMES)
field("display_delay", ProtoField.uint8, "Display delay", base.DEC)
field("relay", ProtoField.uint8, "Relay code", base.HEX)
field("relay.action", ProtoField.uint8, "Relay action", base.HEX, RELAY_ACTIONS)
field("relay.number", ProtoField.uint8, "Relay", base.DEC, RELAY_NAMES)
field("relay_delay", ProtoField.uint16, "Relay delay", base.DEC)
field("zero", ProtoField.uint8, "Zero", base.HEX)
field("text.bytes", ProtoField.uint8, "Display text bytes", base.DEC)
field("voice.count", ProtoField.uint8, "Voice codes", base.DEC)
field("voice", ProtoField.uint8, "Voice code", base.DEC, VOICE_NAMES)
field("tts.bytes", ProtoField.uint8, "TTS text bytes", base.DEC)
field("text", ProtoField.string, "Display text")
field("tts", ProtoField.string, "TTS text")
field("tts.volume", ProtoField.uint8, "TTS volume", base.DEC)
-- Card sectors
field("marker", ProtoField.uint8, "Marker", base.HEX)
field("sector", ProtoField.uint8, "Sector", base.DEC)
field("keytype", ProtoField.uint8, "Key type", base.DEC, KEY_TYPES)
field("auth", ProtoField.uint8, "Authentication (key type + change mode)", base.DEC, KEY_CHANGE_READINGS)
field("key", ProtoField.bytes, "Card key")
field("trailer", ProtoField.bytes, "New sector trailer")
field("trailer.key_a", ProtoField.bytes, "New key A")
field("trailer.access", ProtoField.bytes, "Access bytes")
field("trailer.key_b", ProtoField.bytes, "New key B")
field("readmode", ProtoField.uint8, "Read mode", base.DEC, READ_MODES)
field("sector_data", ProtoField.bytes, "Sector data")
field("units.total", ProtoField.uint8, "Units in the transfer", base.DEC)
field("units.before", ProtoField.uint8, "Units in earlier packets", base.DEC)
field("units.here", ProtoField.uint8, "Units in this packet", base.DEC)
field("transfer_complete", ProtoField.bool, "Transfer complete")
field("payload", ProtoField.bytes, "Payload")
field("answered", ProtoField.uint8, "Command answered", base.HEX, KIND_NAMES)
field("result", ProtoField.uint8, "Result", base.DEC, RESULTS)
field("guard", ProtoField.bytes, "Command guard")
field("extra", ProtoField.bytes, "Bytes after the frame")
field("data", ProtoField.bytes, "Data")

proto.fields = fields

local ex_short = ProtoExpert.new("rfidreader.expert.short", "Datagram too short for its kind",
                                 expert.group.MALFORMED, expert.severity.ERROR)
local ex_unknown = ProtoExpert.new("rfidreader.expert.unknown_kind", "Unknown kind",
                                   expert.group.UNDECODED, expert.severity.WARN)
local ex_guard = ProtoExpert.new("rfidreader.expert.guard", "Command guard is not 55 AA 66 99",
                                 expert.group.PROTOCOL, expert.severity.WARN)
local ex_extra = ProtoExpert.new("rfidreader.expert.extra", "Bytes after the end of the frame",
                                 expert.group.PROTOCOL, expert.severity.NOTE)
proto.experts = { ex_short, ex_unknown, ex_guard, ex_extra }

proto.prefs.port = Pref.uint("UDP port", DEFAULT_PORT,
                             "UDP port of the readers and of the commissioning tool")

------------------------------------------------------------------------------
-- The tool's text forms

local function five_digits(r) return string.format("%05d", r:le_uint()) end
local function ten_digits(r) return string.format("%010d", r:le_uint()) end
local function hex_text(r) return r:bytes():tohex() end
local function dashed_hex(r) return r:bytes():tohex(false, "-") end
local function dotted(r)
    return string.format("%d.%d.%d.%d", r(0, 1):uint(), r(1, 1):uint(), r(2, 1):uint(), r(3, 1):uint())
end
-- The tool names results 0 and 12 and shows any other as a two-digit hex
-- error code.
local function result_text(r)
    local v = r:uint()
    return RESULTS[v] or string.format("error code %02X", v)
end
local function result_label(r)
    local v = r:uint()
    if RESULTS[v] then return nil end
    return string.format("error code %02X (%d)", v, v)
end

------------------------------------------------------------------------------
-- A bounds-checked adder: a field that does not fit in the datagram is not
-- added (nil is returned), so nothing ever reads past the end. In a dry run
-- (the heuristic) nothing is added at all; only the lengths are worked out.

local Adder = {}
Adder.__index = Adder

local function new_adder(tvb, tree)
    return setmetatable({ tvb = tvb, tree = tree, have = tvb:len(), info = {} }, Adder)
end

function Adder:fits(off, len)
    return off >= 0 and len >= 0 and off + len <= self.have
end

-- The byte at off, or nil past the end.
function Adder:u8(off)
    if not self:fits(off, 1) then return nil end
    return self.tvb(off, 1):uint()
end

-- opts: le (little-endian number), value (function of the range giving the
-- value to show), text (function giving the label text in the tool's form),
-- clip (add the part that is there when the field runs past the end),
-- info (a caption: the field goes into the Info column, as infotext(range)
-- gives it or else as its label text or value), parent (subtree).
function Adder:add(key, off, len, opts)
    opts = opts or {}
    if not self:fits(off, len) then
        if not (opts.clip and off < self.have) then return nil end
        len = self.have - off
    end
    if self.tree == nil or len == 0 then return nil end
    local parent = opts.parent or self.tree
    local r = self.tvb(off, len)
    local item
    if opts.value then
        item = parent:add(pf[key], r, opts.value(r))
    elseif opts.encoding then
        item = parent:add_packet_field(pf[key], r, opts.encoding)
    elseif opts.le then
        item = parent:add_le(pf[key], r)
    else
        item = parent:add(pf[key], r)
    end
    local text = opts.text and opts.text(r)
    if text then item:set_text(names[key] .. ": " .. text) end
    if opts.info then
        local shown = opts.infotext and opts.infotext(r) or text
                      or tostring(opts.value and opts.value(r) or r:le_uint())
        self.info[#self.info + 1] = opts.info .. " " .. shown
    end
    return item
end

-- A value worked out from the bytes rather than read as one field.
function Adder:generated(key, off, len, value, parent)
    if self.tree == nil or not self:fits(off, len) then return nil end
    local item = (parent or self.tree):add(pf[key], self.tvb(off, len), value)
    item:set_generated()
    return item
end

------------------------------------------------------------------------------
-- Pieces that several kinds share

local function device_number(a, off)
    a:add("devno", off, 2, { le = true, text = five_digits, info = "Device" })
end

-- The card bytes as hex in received order and, where the tool shows it (card
-- reports, and the sector commands whose card number is typed in from them),
-- the decimal value of four bytes read little-endian.
local function card_number(a, off, len, with_decimal)
    a:add("card.hex", off, len, { value = hex_text, info = "Card" })
    if with_decimal and len == 4 then
        a:add("card.dec", off, 4, { le = true, text = ten_digits })
    end
end

local function guard(a, off)
    local item = a:add("guard", off, 4, { text = function(r) return r:bytes():tohex(false, " ") end })
    if item and a.tvb(off, 4):bytes():tohex() ~= GUARD then
        item:add_proto_expert_info(ex_guard)
    end
end

local function relay_code(a, off)
    local item = a:add("relay", off, 1)
    local code = a:u8(off)
    if item and code then
        a:add("relay.action", off, 1, { parent = item, value = function() return math.floor(code / 16) end })
        a:add("relay.number", off, 1, { parent = item, value = function() return code % 16 end })
    end
end

-- The eight parameter flags: the tool's flags text ("1" or "0" per flag),
-- its value read as a base-2 number, and each flag on its own.
local function parameter_flags(a, bits)
    for _, b in ipairs(bits) do
        if a:u8(b[1]) == nil then return end
    end
    local text, value = "", 0
    local set = {}
    for i, b in ipairs(bits) do
        local on = math.floor(a:u8(b[1]) / 2 ^ b[2]) % 2 == 1
        set[i] = on
        text = text .. (on and "1" or "0")
        value = value * 2 + (on and 1 or 0)
    end
    local first, last = bits[1][1], bits[#bits][1]
    local lo, hi = math.min(first, last), math.max(first, last)
    local item = a:generated("flags", lo, hi - lo + 1, text)
    a:generated("flags.value", lo, hi - lo + 1, value)
    if item then
        for i, b in ipairs(bits) do
            a:add(FLAGS[i].key, b[1], 1, { parent = item, value = function() return set[i] end })
        end
    end
end

local function gbk_text(a, key, off, len)
    return a:add(key, off, len, { encoding = ENC_GB18030, clip = true })
end

------------------------------------------------------------------------------
-- The kinds. Each adds its fields in order and returns the number of bytes
-- the datagram needs and whether that is its exact length.

local card_head = function(a)
    a:add("ip", 1, 4)
    device_number(a, 5)
end

local function card_report(card_off, serial_off, unused_off, unused_len, need)
    return function(a)
        card_head(a)
        a:add("packet", 7, 2, { le = true })
        a:add("unused", unused_off, unused_len)
        card_number(a, card_off, 4, true)
        if a.have > serial_off then
            a:add("serial", serial_off, a.have - serial_off, { text = hex_text })
        end
        return need, false
    end
end

local KINDS = {}

KINDS[0xA6] = function(a)
    return 1, true
end

KINDS[0x69] = function(a)
    local item = a:add("ack.header", 1, 8)
    -- Bytes 1 to 8 are those of the report acknowledged: for a card report
    -- (what is acknowledged first of all), its address, device number and
    -- packet number.
    if item then
        a:add("ip", 1, 4, { parent = item })
        a:add("devno", 5, 2, { parent = item, le = true, text = five_digits })
        a:add("packet", 7, 2, { parent = item, le = true })
    end
    return 9, true
end

KINDS[0xF9] = function(a)
    a:add("ip", 1, 4)
    a:add("mask", 5, 4)
    a:add("server", 9, 4)
    a:add("server.mac", 13, 6, { text = dashed_hex })
    a:add("gateway", 19, 4)
    a:add("gateway.mac", 23, 6, { text = dashed_hex })
    device_number(a, 29)
    a:add("port", 31, 2, { le = true })
    a:add("factory_serial", 33, 4, { text = dashed_hex })
    a:add("flags.byte", 37, 1)
    parameter_flags(a, F9_FLAG_BITS)
    guard(a, 38)
    return 42, true
end

KINDS[0x5A] = function(a)
    device_number(a, 1)
    a:add("beep", 3, 1)
    a:add("display_delay", 4, 1)
    if a.have > 5 then gbk_text(a, "text", 5, a.have - 5) end
    -- The text is 34 characters, each at least one byte.
    return 39, false
end

-- 5B and 5C share their first eleven bytes; the two counts at 9 and 10 give
-- the widths of what follows.
local function relay_text_head(a)
    device_number(a, 1)
    a:add("beep", 3, 1)
    relay_code(a, 4)
    a:add("relay_delay", 5, 2, { le = true })
    a:add("display_delay", 7, 1)
    a:add("zero", 8, 1)
    a:add("text.bytes", 9, 1)
    return a:u8(9)
end

KINDS[0x5B] = function(a)
    local t = relay_text_head(a) or 36
    a:add("voice.count", 10, 1)
    local v = a:u8(10) or 3
    gbk_text(a, "text", 11, t)
    for i = 0, v - 1 do a:add("voice", 11 + t + i, 1) end
    guard(a, 11 + t + v)
    return 15 + t + v, true
end

KINDS[0x5C] = function(a)
    local t = relay_text_head(a) or 34
    a:add("tts.bytes", 10, 1)
    local n = a:u8(10) or 4
    gbk_text(a, "text", 11, t)
    local item = gbk_text(a, "tts", 11 + t, n)
    if item and a:fits(11 + t, n) then
        local volume = a.tvb(11 + t, n):string(ENC_GB18030):match("^%[v(%d+)%]")
        if volume then a:generated("tts.volume", 11 + t, n, tonumber(volume), item) end
    end
    guard(a, 11 + t + n)
    return 15 + t + n, true
end

KINDS[0x78] = function(a)
    device_number(a, 1)
    relay_code(a, 3)
    a:add("relay_delay", 4, 2, { le = true })
    return 6, true
end

-- 3B, 3D and 3A: kind, device number, 01, card number (n bytes), sector,
-- authentication byte, key, then their own tail.
local function sector_command_head(a, n, auth_key)
    device_number(a, 1)
    a:add("marker", 3, 1)
    card_number(a, 4, n, true)
    a:add("sector", 4 + n, 1, { info = "Sector" })
    a:add(auth_key, 5 + n, 1)
    a:add("key", 6 + n, 6, { text = hex_text })
end

-- The card number has no length field: 3B and 3A have fixed tails, so the
-- datagram's length gives it; a datagram too short for that is taken to carry
-- the usual four bytes.
KINDS[0x3B] = function(a)
    local n = a.have >= 12 and a.have - 12 or 4
    sector_command_head(a, n, "keytype")
    return 12, false
end

-- The sector data runs to the guard, so the card number cannot be told from
-- the length: it is taken to be the usual four bytes.
KINDS[0x3D] = function(a)
    local n = 4
    sector_command_head(a, n, "keytype")
    local d = a.have - 16 - n
    if d >= UNIT then
        a:add("sector_data", 12 + n, d)
        guard(a, 12 + n + d)
    elseif a.have > 12 + n then
        -- Cut short: where the data ends is unknown, so all of the rest is shown.
        a:add("sector_data", 12 + n, a.have - 12 - n)
    end
    return 16 + n + UNIT, false
end

KINDS[0x3A] = function(a)
    local n = a.have >= 32 and a.have - 32 or 4
    sector_command_head(a, n, "auth")
    local item = a:add("trailer", 12 + n, 16)
    if item then
        a:add("trailer.key_a", 12 + n, 6, { parent = item, text = hex_text })
        a:add("trailer.access", 18 + n, 4, { parent = item, text = hex_text })
        a:add("trailer.key_b", 22 + n, 6, { parent = item, text = hex_text })
    end
    guard(a, 28 + n)
    return 32, false
end

KINDS[0x4B] = function(a)
    device_number(a, 1)
    a:add("readmode", 3, 1)
    local mode = a:u8(3)
    if mode == nil then return 8, true end
    if mode == 0 then
        guard(a, 4)
        return 8, true
    end
    local s = a:u8(4)
    if s then
        a:add("sector", 4, 1, { value = function() return s % 128 end, info = "Sector" })
        a:add("keytype", 4, 1, { value = function() return s >= 128 and 0 or 1 end })
    end
    a:add("key", 5, 6, { text = hex_text })
    guard(a, 11)
    return 15, true
end

KINDS[0xF2] = function(a)
    a:add("ip", 1, 4, { info = "IP", infotext = dotted })
    a:add("mask", 5, 4)
    a:add("port", 9, 2, { le = true })
    device_number(a, 11)
    a:add("gateway", 13, 4)
    a:add("gateway.mac", 17, 6, { text = dashed_hex })
    a:add("server", 23, 4)
    a:add("server.mac", 27, 6, { text = dashed_hex })
    a:add("flags.low", 33, 1)
    a:add("flags.high", 34, 1)
    parameter_flags(a, F2_FLAG_BITS)
    a:add("factory_serial", 35, 4, { text = dashed_hex })
    if a:fits(35, 4) then
        a:generated("mac.stc", 35, 4, "16-88-" .. dashed_hex(a.tvb(35, 4)))
    end
    if a.have > 39 then
        a:add("serial", 39, a.have - 39, { text = hex_text })
        -- The tool's second MAC form: the bytes from 39 on, at most six, in
        -- reverse order, each but the one at 44 with a "-" before it.
        local mac = ""
        for off = 39, math.min(44, a.have - 1) do
            mac = a.tvb(off, 1):bytes():tohex() .. mac
            if off <= 43 then mac = "-" .. mac end
        end
        a:generated("mac.ch", 39, math.min(6, a.have - 39), mac)
    end
    return 39, false
end

-- The tool only decodes a report of nine bytes or more; of the address report
-- it reads the address alone.
KINDS[0xF3] = function(a)
    a:add("ip", 1, 4, { info = "IP", infotext = dotted })
    if a.have > 5 then a:add("unused", 5, a.have - 5) end
    return 9, false
end

KINDS[0xC1] = card_report(10, 14, 9, 1, 14)
KINDS[0xD1] = card_report(9, 14, 13, 1, 13)
KINDS[0xCF] = card_report(11, 15, 9, 2, 15)
KINDS[0xDF] = card_report(11, 15, 9, 2, 15)

KINDS[0xC3] = function(a)
    card_head(a)
    a:add("packet", 7, 2, { le = true, info = "Packet" })
    a:add("units.total", 9, 1)
    a:add("units.before", 10, 1)
    a:add("units.here", 11, 1)
    local total, before, here = a:u8(9), a:u8(10), a:u8(11)
    if total and before and here then
        -- The tool shows the data of a transfer once this test passes.
        a:generated("transfer_complete", 9, 3, here + before >= total)
    end
    card_number(a, 12, 4, false)
    here = here or 0
    if here > 0 then a:add("payload", 16, here * UNIT, { clip = true }) end
    return 16 + here * UNIT, true
end

KINDS[0xC5] = function(a)
    a:add("ip", 1, 4)
    device_number(a, 5)
    a:add("unused", 7, 1)
    card_number(a, 8, 4, false)
    a:add("sector", 12, 1, { info = "Sector" })
    a:add("result", 13, 1, { info = "Result", infotext = result_text, text = result_label })
    if a:u8(13) == 0 then
        a:add("sector_data", 14, UNIT, { clip = true })
        return 14 + UNIT, false
    end
    return 14, false
end

KINDS[0xCD] = function(a)
    a:add("answered", 1, 1)
    a:add("ip", 2, 4)
    device_number(a, 6)
    a:add("unused", 8, 1)
    card_number(a, 9, 4, false)
    a:add("unused", 13, 1)
    local answered = a:u8(1)
    if answered == 0x3A or answered == 0x3D then
        a:add("result", 14, 1, { info = "Result", infotext = result_text, text = result_label })
        return 15, false
    end
    return 14, false
end

------------------------------------------------------------------------------
-- Dissection

local function kind_label(kind)
    return string.format("%02X (%s)", kind, KIND_NAMES[kind])
end

local function dissect(tvb, pinfo, tree)
    local have = tvb:len()
    pinfo.cols.protocol = "RFIDReader"
    if have == 0 then
        local root = tree:add(proto)
        pinfo.cols.info = "Empty datagram"
        root:add_proto_expert_info(ex_short, "Empty datagram: a frame needs at least its kind byte")
        return 0
    end

    local root = tree:add(proto, tvb())
    local kind = tvb(0, 1):uint()
    root:add(pf.kind, tvb(0, 1))
    local decode = KINDS[kind]
    if decode == nil then
        pinfo.cols.info = string.format("Unknown kind 0x%02X", kind)
        root:add(pf.data, tvb())
        root:add_proto_expert_info(ex_unknown, string.format("Unknown kind 0x%02X", kind))
        return have
    end

    local a = new_adder(tvb, root)
    local need, exact = decode(a)
    root:append_text(", " .. KIND_NAMES[kind])

    local info = KIND_NAMES[kind]
    if #a.info > 0 then info = info .. ", " .. table.concat(a.info, ", ") end
    if have < need then
        info = info .. " [too short]"
        root:add_proto_expert_info(ex_short, string.format(
            "%s needs at least %d bytes, the datagram has %d", kind_label(kind), need, have))
    elseif exact and have > need then
        root:add(pf.extra, tvb(need, have - need))
        local extra = have - need
        root:add_proto_expert_info(ex_extra, string.format(
            "%d byte%s after the end of the %s", extra, extra == 1 and "" or "s", kind_label(kind)))
    end
    pinfo.cols.info = info
    return have
end

proto.dissector = dissect

-- A datagram on another port is ours when its first byte is a known kind and
-- its length fits that kind.
local function heuristic(tvb, pinfo, tree)
    local have = tvb:len()
    if have == 0 or have > MAX_DATAGRAM then return false end
    local decode = KINDS[tvb(0, 1):uint()]
    if decode == nil then return false end
    local need, exact = decode(new_adder(tvb, nil))
    if have < need or (exact and have ~= need) then return false end
    dissect(tvb, pinfo, tree)
    return true
end

local udp_port = DissectorTable.get("udp.port")
local registered_port = DEFAULT_PORT
udp_port:add(registered_port, proto)
proto:register_heuristic("udp", heuristic)

function proto.prefs_changed()
    if proto.prefs.port ~= registered_port then
        udp_port:remove(registered_port, proto)
        registered_port = proto.prefs.port
        udp_port:add(registered_port, proto)
    end
end
