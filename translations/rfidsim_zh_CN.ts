<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Usage: %1</source>
        <translation>用法：%1</translation>
    </message>
    <message>
        <source>[options]</source>
        <translation>[选项]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>选项：</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>参数：</translation>
    </message>
    <message>
        <source>Displays version information.</source>
        <translation>显示版本信息。</translation>
    </message>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>未知选项“%1”。</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <translation>未知选项：%1。</translation>
    </message>
    <message>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>“%1”之后缺少值。</translation>
    </message>
    <message>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>“%1”之后不应有值。</translation>
    </message>
</context>
<context>
    <name>cli</name>
    <message>
        <source>%1 &apos;%2&apos;: %3</source>
        <translation>%1“%2”：%3</translation>
    </message>
    <message>
        <source>a whole number from %1 to %2</source>
        <translation>应为 %1 到 %2 之间的整数</translation>
    </message>
    <message>
        <source>a number from %1 to %2</source>
        <translation>应为 %1 到 %2 之间的数</translation>
    </message>
    <message>
        <source>a share from 0 to 1</source>
        <translation>应为 0 到 1 之间的比例</translation>
    </message>
    <message>
        <source>a number of seconds from %1 to %2</source>
        <translation>应为 %1 到 %2 之间的秒数</translation>
    </message>
    <message>
        <source>not a dotted IPv4 address</source>
        <translation>不是点分十进制 IPv4 地址</translation>
    </message>
    <message>
        <source>%1 (ADDR[:PORT], ADDR a dotted IPv4 address, PORT 0 to 65535)</source>
        <translation>%1（ADDR[:PORT]，ADDR 为点分十进制 IPv4 地址，PORT 为 0 到 65535）</translation>
    </message>
    <message>
        <source>not an address</source>
        <translation>不是地址</translation>
    </message>
    <message>
        <source> or </source>
        <translation> 或 </translation>
    </message>
</context>
<context>
    <name>rfidrecord</name>
    <message>
        <source>cannot write the log to %1 (%2); going on without it</source>
        <translation>无法把日志写入 %1（%2）；不写日志继续运行</translation>
    </message>
    <message>
        <source>cannot write the capture to %1 (%2); going on without it</source>
        <translation>无法把抓包写入 %1（%2）；不抓包继续运行</translation>
    </message>
    <message>
        <source>Write every datagram sent or received, with its addresses, ports and time, to FILE: a capture file that Wireshark and tshark open (the dissector rfidreader.lua shows the readers&apos; protocol).</source>
        <translation>把收发的每个数据报连同其地址、端口和时间写入 FILE：Wireshark 和 tshark 可直接打开的抓包文件（解析插件 rfidreader.lua 显示读卡器协议）。</translation>
    </message>
    <message>
        <source>Write %1 to FILE, each after its time (ISO 8601), in order and never cleared.</source>
        <translation>把%1写入 FILE，每行前加时间（ISO 8601），按顺序记录且从不清空。</translation>
    </message>
</context>
<context>
    <name>rfidsim</name>
    <message>
        <source>&apos;%1&apos; is not NAME=PERCENT, NAME one of c1, d1, cf, df, repeat</source>
        <translation>“%1”不是 NAME=PERCENT 的形式，NAME 为 c1、d1、cf、df、repeat 之一</translation>
    </message>
    <message>
        <source>the shares of c1, d1, cf and df add up to %1, not 100</source>
        <translation>c1、d1、cf 和 df 的份额合计为 %1，而不是 100</translation>
    </message>
    <message>
        <source>a report not acknowledged within the acknowledgement timeout</source>
        <translation>在确认超时内未得到确认的上报</translation>
    </message>
    <message>
        <source>an acknowledgement that is not 69 and bytes 1 to 8 of the report it answers</source>
        <translation>不是 69 加上所应答上报第 1 到 8 字节的确认</translation>
    </message>
    <message>
        <source>a repeated report (the same header again) not acknowledged again</source>
        <translation>重发的上报（相同的报头）没有再次得到确认</translation>
    </message>
    <message>
        <source>a card read acknowledged but not answered on the reader&apos;s display</source>
        <translation>刷卡上报得到了确认，但读卡器显示屏上没有回复</translation>
    </message>
    <message>
        <source>a datagram from the server that answers nothing that was sent</source>
        <translation>服务器发来的数据报不对应任何已发送的内容</translation>
    </message>
    <message>
        <source>the generator could not keep its own schedule: the figures say more about this machine than about the server (offer less, or spread the readers over more machines)</source>
        <translation>负载发生器没能按自己的时间表发送：这些数字反映的更多是本机而不是服务器（请降低负载，或把读卡器分散到更多机器上）</translation>
    </message>
    <message>
        <source>the server broke %1</source>
        <translation>服务器违反了 %1</translation>
    </message>
    <message>
        <source>no report was sent</source>
        <translation>没有发送任何上报</translation>
    </message>
    <message>
        <source>--host %1 is not an IPv4 address and port</source>
        <translation>--host %1 不是 IPv4 地址和端口</translation>
    </message>
    <message>
        <source> (the generator is behind its schedule)</source>
        <translation>（负载发生器落后于时间表）</translation>
    </message>
    <message>
        <source>not a load summary</source>
        <translation>不是负载汇总</translation>
    </message>
    <message>
        <source>its %1 is not a histogram this program wrote</source>
        <translation>其 %1 不是本程序写出的直方图</translation>
    </message>
    <message>
        <source> (interrupted)</source>
        <translation>（被中断）</translation>
    </message>
    <message>
        <source>  (behind: the generator could not keep up)</source>
        <translation>  （落后：负载发生器跟不上）</translation>
    </message>
    <message>
        <source>rule</source>
        <translation>规则</translation>
    </message>
    <message>
        <source>count</source>
        <translation>次数</translation>
    </message>
    <message>
        <source>verdict: pass</source>
        <translation>结论：通过</translation>
    </message>
    <message>
        <source>verdict: fail: %1</source>
        <translation>结论：未通过：%1</translation>
    </message>
    <message>
        <source>%1: larger than 256 MiB, not the output of a load run</source>
        <translation>%1：大于 256 MiB，不是负载测试的输出</translation>
    </message>
    <message>
        <source>%1: no load_summary line (the JSON lines of rfidsim --load --json)</source>
        <translation>%1：没有 load_summary 行（应为 rfidsim --load --json 的 JSON 行）</translation>
    </message>
    <message>
        <source>Commands on standard input, one per line. A line may start with @READER to
choose the reader: @2 (the second, counting from 1), @127.0.0.6,
@127.0.0.6:39169 or @all. Without it the first reader is meant.
  ic [NUMBER]      present an IC card (NUMBER: 8 hex digits, default --card-uid);
                   a card already on the reader is taken away first
  id [NUMBER]      present an ID card (default --id-number)
  remove           take the card away (also: away)
  status           print the reader&apos;s state
  dump [SECTOR]    print the last IC card&apos;s sectors, keys and access bytes
  announce         send the device information report to the host again
  wait MS          read the next line only after MS milliseconds
  help             this text, on standard error
  quit             end (the end of standard input ends too, see --keep-running)
</source>
        <translation>从标准输入读取命令，每行一条。行首可用 @READER 选择读卡器：
@2（第二台，从 1 数起）、@127.0.0.6、@127.0.0.6:39169 或 @all。
不加时指第一台读卡器。
  ic [NUMBER]      放上一张 IC 卡（NUMBER：8 位十六进制数字，默认 --card-uid）；
                   读卡器上已有的卡会先被拿走
  id [NUMBER]      放上一张 ID 卡（默认 --id-number）
  remove           拿走卡片（也可用 away）
  status           打印读卡器的状态
  dump [SECTOR]    打印上一张 IC 卡的扇区、密钥和控制字节
  announce         再次向主机发送设备信息上报
  wait MS          MS 毫秒后才读下一行
  help             本说明，输出到标准错误
  quit             结束（标准输入结束时也会结束，见 --keep-running）
</translation>
    </message>
    <message>
        <source>Readers
  Each reader binds its own address and port (the program sees it as the
  sender of everything it sends) and 255.255.255.255 at the same port with
  SO_REUSEADDR, to hear the search and the network parameters command: on a
  loopback-only network a broadcast reaches no socket bound to 127.0.0.5.
  A range gives one reader per address: 127.0.0.5-127.0.0.8 or 127.0.0.5-8,
  optionally followed by :PORT. Device numbers and factory serials count up
  from the first reader&apos;s.</source>
        <translation>读卡器
  每台读卡器绑定自己的地址和端口（程序看到的所有发送都来自它），并以
  SO_REUSEADDR 绑定同一端口上的 255.255.255.255，以便听到搜索和网络参数
  命令：在只有回环的网络上，广播到达不了绑定在 127.0.0.5 上的套接字。
  一个范围给出每个地址一台读卡器：127.0.0.5-127.0.0.8 或 127.0.0.5-8，
  后面可跟 :PORT。机号和出厂序号从第一台读卡器起依次递增。</translation>
    </message>
    <message>
        <source>What a reader does
  A6 search                 answers with its device information report F2,
                            broadcast or sent to its own address alike
  F9 network parameters     with its own factory serial and the command guard:
                            takes device number, mask, gateway and MAC, server
                            and MAC, flags; a new address or port is taken when
                            this machine can bind it, and reported otherwise;
                            then sends F2 to the host as after a restart
                            (--gone-after-params: never heard of again)
  5A / 5B / 5C              shows the text (GBK), beeps, speaks the voice codes
                            or the TTS text with its [vN] volume
  78 and the relay of 5B/5C switch relays; a switched-on relay drops by
                            itself after delay x --relay-unit-ms (0: holds)
  3B sector read            C5 with the 48 bytes, or a result code
  3D sector write           CD; the card number is taken as 4 bytes, the first
                            48 data bytes are written (block 0 is read-only)
  3A key change             CD; the authentication byte is read as the mode:
                            0 new key A, 1 new key A and access bytes, 2 and 3
                            the whole trailer; key A or key B opens the sector
  4B active read mode       CD with 4B in byte 1; while on, every IC card read
                            is followed by C3 packets with the chosen sector&apos;s
                            data (see --active-sectors, --units-per-packet)
  69 acknowledgement        stops the repeating of the card report it matches
  F9, 5B, 5C, 3D, 3A and 4B without the command guard are refused.
  Card number 00000000 (or none) in 3B/3D/3A means the card on the reader.
  Result codes: 00 done, 01 no card on the reader, 02 another card,
  03 no such sector, 04 an ID card has no sectors, 0C key does not open it.
  Access bytes are stored and shown, not enforced.</source>
        <translation>读卡器的行为
  A6 搜索                  以设备信息上报 F2 应答，无论是广播还是
                            发给自己地址的
  F9 网络参数              须带自己的出厂序号和命令校验：接受机号、
                            掩码、网关及其 MAC、服务器及其 MAC、标识；
                            本机能绑定新地址或端口时采用之，否则上报；
                            然后像重启后一样向主机发送 F2
                            （--gone-after-params：此后再无音讯）
  5A / 5B / 5C              显示文字（GBK）、蜂鸣、朗读语音代码
                            或带 [vN] 音量的 TTS 文字
  78 以及 5B/5C 中的继电器  开关继电器；打开的继电器在延时 x
                            --relay-unit-ms 后自行断开（0：保持）
  3B 读扇区                 以 C5 返回 48 个字节，或返回结果码
  3D 写扇区                 CD；卡号取 4 个字节，写入前 48 个数据字节
                            （块 0 只读）
  3A 改密钥                 CD；认证字节被理解为方式：0 新密钥 A，
                            1 新密钥 A 和控制字节，2 和 3 整个尾块；
                            密钥 A 或密钥 B 都能打开扇区
  4B 主动读卡模式           CD，字节 1 为 4B；开启期间每次读到 IC 卡后
                            都发送带所选扇区数据的 C3 包
                            （见 --active-sectors、--units-per-packet）
  69 确认                   停止重发与之匹配的刷卡上报
  不带命令校验的 F9、5B、5C、3D、3A 和 4B 会被拒绝。
  3B/3D/3A 中卡号为 00000000（或没有）表示读卡器上的那张卡。
  结果码：00 完成，01 读卡器上没有卡，02 是另一张卡，
  03 没有这个扇区，04 ID 卡没有扇区，0C 密钥打不开。
  控制字节只保存和显示，不强制执行。</translation>
    </message>
    <message>
        <source>Cards
  C1/D1 when a card is presented and CF/DF when it is taken away (if flag
  byte 34 bit 2 asks for it) go to --host with a rising packet number and are
  sent again every --repeat-ms until the program acknowledges them; one report
  waits for its acknowledgement before the next goes. C3, C5, CD and F2 are
  sent once. Flag byte 34 bits 5, 4, 3 re-report a card left on the reader
  every 10, 2, 1 seconds. IC cards keep what is written to them for the whole
  run, also when taken away and presented again, on any reader of the process.
  A card file (--card-file) is the 1024-byte image, or text: 64 lines of 16
  hex bytes (block 0 first; blanks between bytes, &apos;#&apos; comments and
  &quot;+Sector: N&quot; lines allowed). Without one, cards are factory-fresh: zero
  data, keys FFFFFFFFFFFF, access bytes FF078069.</source>
        <translation>卡片
  放上卡片时发送 C1/D1，拿走时（若标识字节 34 的 bit 2 要求）发送 CF/DF，
  发往 --host，数据包号递增，每 --repeat-ms 重发一次，直到程序确认；一条
  上报得到确认后才发下一条。C3、C5、CD 和 F2 只发一次。标识字节 34 的
  bit 5、4、3 使留在读卡器上的卡每 10、2、1 秒再上报一次。IC 卡在整个
  运行期间保留写入的内容，拿走再放上、放到本进程的任何读卡器上都一样。
  卡文件（--card-file）是 1024 字节的映像，或文本：64 行、每行 16 个
  十六进制字节（块 0 在前；字节间可有空格，可有“#”注释和
  &quot;+Sector: N&quot; 行）。没有卡文件时卡片为出厂状态：数据全零，
  密钥 FFFFFFFFFFFF，控制字节 FF078069。</translation>
    </message>
    <message>
        <source>Output
  One JSON object per line on standard output, with &quot;event&quot; and mostly
  &quot;reader&quot;: listening, bind_failed, power_on, recv (every datagram: from, via
  unicast|broadcast, kind, size, hex), send (to, kind, hex, fault), search,
  display, voice, tts, relay, sector_read, sector_written, keys_changed,
  active_read, active_read_data, card, card_removed, card_still_present,
  acked, repeat, gave_up, stray_ack, params_changed, address_changed,
  address_not_taken, refused, ignored, status, card_dump, error, quit.</source>
        <translation>输出
  标准输出上每行一个 JSON 对象，带 &quot;event&quot;，大多还带 &quot;reader&quot;：
  listening、bind_failed、power_on、recv（每个数据报：from、via
  unicast|broadcast、kind、size、hex）、send（to、kind、hex、fault）、search、
  display、voice、tts、relay、sector_read、sector_written、keys_changed、
  active_read、active_read_data、card、card_removed、card_still_present、
  acked、repeat、gave_up、stray_ack、params_changed、address_changed、
  address_not_taken、refused、ignored、status、card_dump、error、quit。</translation>
    </message>
    <message>
        <source>Recording
  --capture FILE writes every datagram the readers send or receive (broadcasts
  included, with the addresses they were sent from and to) to a capture file
  that Wireshark and tshark open; --log FILE writes the JSON lines of standard
  output, each after its local time in ISO 8601 with milliseconds, e.g.
  2026-12-16T12:24:37.123+08:00 {&quot;event&quot;:&quot;card&quot;,...}. Both are written in the
  background and flushed every fraction of a second, so a killed simulator
  leaves them readable. A file that cannot be written is reported on standard
  error and the simulator goes on without it.</source>
        <translation>记录
  --capture FILE 把读卡器收发的每个数据报（包括广播，带其实际的源地址和
  目的地址）写入 Wireshark 和 tshark 可直接打开的抓包文件；--log FILE 把
  标准输出的 JSON 行写入文件，每行前加本地时间（ISO 8601，精确到毫秒），
  例如 2026-12-16T12:24:37.123+08:00 {&quot;event&quot;:&quot;card&quot;,...}。两者都在后台
  写入，每隔几分之一秒刷新一次，因此模拟器被杀掉后文件仍然可读。无法写入的
  文件会在标准错误上报告，模拟器不写该文件继续运行。</translation>
    </message>
    <message>
        <source>Faults
  --drop, --duplicate, --truncate and --delay take the share (0..1) of the
  datagrams sent that are lost, sent twice, cut short or held back; the same
  --seed gives the same faults for the same run.</source>
        <translation>故障
  --drop、--duplicate、--truncate 和 --delay 分别给出所发数据报中丢失、
  发两次、截短或延迟的比例（0..1）；相同的 --seed 使同样的运行产生
  同样的故障。</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: the port is 1 to 65535</source>
        <translation>“%1”：端口应为 1 到 65535</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: &apos;%2&apos; is not a dotted IPv4 address</source>
        <translation>“%1”：“%2”不是点分十进制 IPv4 地址</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: the range ends in an address or its last number</source>
        <translation>“%1”：范围的结尾应为一个地址或其最后一个数</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: a range runs upwards and holds at most %2 readers</source>
        <translation>“%1”：范围须从小到大，最多 %2 台读卡器</translation>
    </message>
    <message>
        <source>(rfidsim --help explains everything)</source>
        <translation>（rfidsim --help 有完整说明）</translation>
    </message>
    <message>
        <source>cannot bind a reader: %1</source>
        <translation>无法绑定读卡器：%1</translation>
    </message>
    <message>
        <source>%1 run(s) combined</source>
        <translation>合并了 %1 次运行</translation>
    </message>
    <message>
        <source>Simulates network RFID card readers over UDP, for trying the commissioning tool
and testing it without hardware. Run it where the program runs, in the same
network namespace (its manual page shows how).</source>
        <translation>通过 UDP 模拟网络 RFID 读卡器，用于在没有硬件时试用和测试调试工具。
请在程序所在的同一网络命名空间中运行它（其手册页说明了做法）。</translation>
    </message>
    <message>
        <source>Explain everything.</source>
        <translation>完整说明。</translation>
    </message>
    <message>
        <source>%1 Default: %2.</source>
        <translation>%1 默认：%2。</translation>
    </message>
    <message>
        <source>A reader, or a range of them (repeatable), e.g. 127.0.0.5, 127.0.0.5:39170, 127.0.0.5-8.</source>
        <translation>一台读卡器或一个范围（可重复），例如 127.0.0.5、127.0.0.5:39170、127.0.0.5-8。</translation>
    </message>
    <message>
        <source>Where power-on and card reports go.</source>
        <translation>上电上报和刷卡上报发往的地方。</translation>
    </message>
    <message>
        <source>Device number of the first reader (default: the last byte of each address).</source>
        <translation>第一台读卡器的机号（默认：各地址的最后一个字节）。</translation>
    </message>
    <message>
        <source>Subnet mask.</source>
        <translation>子网掩码。</translation>
    </message>
    <message>
        <source>Gateway address (default: .1 of the reader&apos;s /24).</source>
        <translation>网关地址（默认：读卡器所在 /24 的 .1）。</translation>
    </message>
    <message>
        <source>Gateway MAC.</source>
        <translation>网关 MAC。</translation>
    </message>
    <message>
        <source>Remote server address (default: the host&apos;s).</source>
        <translation>目标服务器地址（默认：主机的地址）。</translation>
    </message>
    <message>
        <source>Remote server MAC.</source>
        <translation>目标服务器 MAC。</translation>
    </message>
    <message>
        <source>Flag byte 33 in hex (bit 1 learn gateway MAC, bit 0 learn server MAC).</source>
        <translation>十六进制的标识字节 33（bit 1 学习网关 MAC，bit 0 学习服务器 MAC）。</translation>
    </message>
    <message>
        <source>Flag byte 34 in hex (bits 5/4/3 re-report a card left on every 10/2/1 s, 2 leave report, 1 DHCP, 0 beep).</source>
        <translation>十六进制的标识字节 34（bit 5/4/3 使留在读卡器上的卡每 10/2/1 秒再上报，2 离开上报，1 DHCP，0 蜂鸣）。</translation>
    </message>
    <message>
        <source>Factory serial of the first reader, 4 bytes (default: from the address and port).</source>
        <translation>第一台读卡器的出厂序号，4 个字节（默认：由地址和端口得出）。</translation>
    </message>
    <message>
        <source>Hardware serial in hex, any length (default: 8 bytes from the address and port).</source>
        <translation>十六进制的硬件序号，长度任意（默认：由地址和端口得出的 8 个字节）。</translation>
    </message>
    <message>
        <source>Give a card report up after this many resends (0: never).</source>
        <translation>重发这么多次后放弃一条刷卡上报（0：永不放弃）。</translation>
    </message>
    <message>
        <source>Number of the IC card &apos;ic&apos; presents (default: the card file&apos;s, else 01020304).</source>
        <translation>“ic”放上的 IC 卡的卡号（默认：卡文件中的卡号，否则 01020304）。</translation>
    </message>
    <message>
        <source>Image of an IC card (see Cards below).</source>
        <translation>IC 卡的映像（见下文“卡片”）。</translation>
    </message>
    <message>
        <source>Number of the ID card &apos;id&apos; presents.</source>
        <translation>“id”放上的 ID 卡的卡号。</translation>
    </message>
    <message>
        <source>Sectors sent in active read mode, from the chosen one on.</source>
        <translation>主动读卡模式下发送的扇区数，从所选扇区起。</translation>
    </message>
    <message>
        <source>Sectors (48-byte units) per C3 packet.</source>
        <translation>每个 C3 包中的扇区数（48 字节为一个单位）。</translation>
    </message>
    <message>
        <source>Milliseconds per unit of relay delay.</source>
        <translation>继电器延时每个单位的毫秒数。</translation>
    </message>
    <message>
        <source>Refuse commands carrying another device number.</source>
        <translation>拒绝带有其他机号的命令。</translation>
    </message>
    <message>
        <source>A reader that takes a network parameters command answers and reports nothing more (a reader that never comes back).</source>
        <translation>读卡器接受网络参数命令后不再应答、不再上报（一台再也不回来的读卡器）。</translation>
    </message>
    <message>
        <source>Do not send the device information report at start.</source>
        <translation>启动时不发送设备信息上报。</translation>
    </message>
    <message>
        <source>Go on when standard input ends (stop it with a signal).</source>
        <translation>标准输入结束后继续运行（用信号停止它）。</translation>
    </message>
    <message>
        <source>Share of datagrams not sent.</source>
        <translation>不发送的数据报比例。</translation>
    </message>
    <message>
        <source>Share of datagrams sent twice.</source>
        <translation>发送两次的数据报比例。</translation>
    </message>
    <message>
        <source>Share of datagrams cut to a random shorter length.</source>
        <translation>截短为随机长度的数据报比例。</translation>
    </message>
    <message>
        <source>Share of datagrams held back 1..--delay-ms ms.</source>
        <translation>延迟 1..--delay-ms 毫秒的数据报比例。</translation>
    </message>
    <message>
        <source>Longest hold-back.</source>
        <translation>最长延迟。</translation>
    </message>
    <message>
        <source>the JSON lines of standard output (see Recording below)</source>
        <translation>标准输出的 JSON 行（见下文“记录”）</translation>
    </message>
    <message>
        <source>Only datagrams of these kinds suffer faults, e.g. C1,F2 (default: all).</source>
        <translation>只有这些类型的数据报会出故障，例如 C1,F2（默认：全部）。</translation>
    </message>
    <message>
        <source>Test the server at --host instead of waiting for commands: the readers offer RATE card reports a second in total (see Load below).</source>
        <translation>测试 --host 上的服务器，而不是等待命令：读卡器总共每秒提供 RATE 条刷卡上报（见下文“负载”）。</translation>
    </message>
    <message>
        <source>With --load: how long to offer the load.</source>
        <translation>配合 --load：提供负载的时长。</translation>
    </message>
    <message>
        <source>With --load: an acknowledgement later than this is missing.</source>
        <translation>配合 --load：晚于此时长的确认视为缺失。</translation>
    </message>
    <message>
        <source>With --load: the shares of the reports in per cent.</source>
        <translation>配合 --load：各类上报的百分比。</translation>
    </message>
    <message>
        <source>With --load: every card read wants the display reply, as the window sends it (the default).</source>
        <translation>配合 --load：每次刷卡都要有显示回复，像窗口发送的那样（默认）。</translation>
    </message>
    <message>
        <source>With --load: the server answers card reads with the acknowledgement alone.</source>
        <translation>配合 --load：服务器对刷卡只回确认。</translation>
    </message>
    <message>
        <source>With --load or --merge: JSON lines, ending in a load_summary object.</source>
        <translation>配合 --load 或 --merge：输出 JSON 行，以一个 load_summary 对象结束。</translation>
    </message>
    <message>
        <source>Combine the load_summary lines of FILE... (runs on several machines against one server) and report the figures of all of them.</source>
        <translation>合并 FILE... 中的 load_summary 行（多台机器对同一服务器的运行），报告它们的总数字。</translation>
    </message>
    <message>
        <source>unexpected &apos;%1&apos;</source>
        <translation>多余的“%1”</translation>
    </message>
    <message>
        <source>none given: name at least one reader</source>
        <translation>未给出：请至少指定一台读卡器</translation>
    </message>
    <message>
        <source>8 hex digits</source>
        <translation>8 位十六进制数字</translation>
    </message>
    <message>
        <source>a MAC of six hex bytes, e.g. 02-00-00-00-00-01</source>
        <translation>六个十六进制字节的 MAC，例如 02-00-00-00-00-01</translation>
    </message>
    <message>
        <source>a MAC of six hex bytes, e.g. 02-00-00-00-00-02</source>
        <translation>六个十六进制字节的 MAC，例如 02-00-00-00-00-02</translation>
    </message>
    <message>
        <source>one byte as two hex digits</source>
        <translation>以两位十六进制数字表示的一个字节</translation>
    </message>
    <message>
        <source>four hex bytes, e.g. 12-34-56-78</source>
        <translation>四个十六进制字节，例如 12-34-56-78</translation>
    </message>
    <message>
        <source>hex bytes</source>
        <translation>十六进制字节</translation>
    </message>
    <message>
        <source>and --no-expect-reply: choose one</source>
        <translation>与 --no-expect-reply：只能选其一</translation>
    </message>
    <message>
        <source>%1 datagram(s) could not be sent: the readers&apos; sockets would not take them (a server on this machine that reads too slowly holds their buffers; otherwise this machine&apos;s network is full)</source>
        <translation>%1 个数据报未能发出：读卡器的套接字不再接收（服务器在本机上且读得太慢时，会占住它们的缓冲区；否则是本机的网络已满）</translation>
    </message>
    <message>
        <source>, %1 datagram(s) the sockets would not take</source>
        <translation>，%1 个数据报套接字未接收</translation>
    </message>
    <message>
        <source>an acknowledgement of a report this reader never sent</source>
        <translation>对本读卡器从未发送过的上报的确认</translation>
    </message>
    <message>
        <source>an answer from another address or port than the one the reports went to</source>
        <translation>应答来自上报所发往的地址和端口之外的地址或端口</translation>
    </message>
    <message>
        <source>nothing listens at %1 (port unreachable %2 times)</source>
        <translation>%1 上没有程序在监听（端口不可达 %2 次）</translation>
    </message>
    <message>
        <source>%1 cannot be reached (host unreachable %2 times)</source>
        <translation>无法到达 %1（主机不可达 %2 次）</translation>
    </message>
    <message>
        <source>no route to %1 (network unreachable %2 times)</source>
        <translation>没有到 %1 的路由（网络不可达 %2 次）</translation>
    </message>
    <message>
        <source>a firewall refuses datagrams to %1 (administratively prohibited %2 times)</source>
        <translation>防火墙拒绝发往 %1 的数据报（管理禁止 %2 次）</translation>
    </message>
    <message>
        <source>%1 other ICMP error(s) on the way to %2</source>
        <translation>发往 %2 的途中有 %1 个其他 ICMP 错误</translation>
    </message>
    <message>
        <source>threshold %1 missed (%2)</source>
        <translation>阈值 %1 未达到（%2）</translation>
    </message>
    <message>
        <source>interrupted (%1 report(s) cut short); no rule broke before the stop</source>
        <translation>已中断（%1 条上报被提前截止）；停止之前没有违反任何规则</translation>
    </message>
    <message>
        <source>interrupted (%1 report(s) cut short)</source>
        <translation>已中断（%1 条上报被提前截止）</translation>
    </message>
    <message>
        <source>&gt; %1 (unanswered)</source>
        <translation>&gt; %1（未应答）</translation>
    </message>
    <message>
        <source>port unreachable %1</source>
        <translation>端口不可达 %1</translation>
    </message>
    <message>
        <source>host unreachable %1</source>
        <translation>主机不可达 %1</translation>
    </message>
    <message>
        <source>network unreachable %1</source>
        <translation>网络不可达 %1</translation>
    </message>
    <message>
        <source>administratively prohibited %1</source>
        <translation>管理禁止 %1</translation>
    </message>
    <message>
        <source>other ICMP errors %1</source>
        <translation>其他 ICMP 错误 %1</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not METRIC OP VALUE, e.g. ack_p99&lt;=50ms or unanswered&lt;=0.1%</source>
        <translation>“%1”不是由指标、运算符和数值连写的条件，例如 ack_p99&lt;=50ms 或 unanswered&lt;=0.1%</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: a latency is a time (us, ms or s), not a share</source>
        <translation>“%1”：延迟是时间（us、ms 或 s），不是比例</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: no figure is called %2; there are ack_pN, reply_pN, lag_pN (N a percentile), ack_max, reply_max, lag_max, unanswered, acked, late, rate and the rules&apos; names</source>
        <translation>“%1”：没有名为 %2 的指标；可用的有 ack_pN、reply_pN、lag_pN（N 为百分位）、ack_max、reply_max、lag_max、unanswered、acked、late、rate 以及各条规则的名称</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: %2 is a count, or a share with %</source>
        <translation>“%1”：%2 是一个次数，或带 % 的比例</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: not a share of the reports</source>
        <translation>“%1”：不是上报的比例</translation>
    </message>
    <message>
        <source>%1: no samples</source>
        <translation>%1：没有样本</translation>
    </message>
    <message>
        <source>%1 reports/s</source>
        <translation>每秒 %1 条上报</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a list of percentiles above 0 and below 100 in rising order, e.g. 50,90,99,99.9,99.99</source>
        <translation>“%1”不是一列大于 0、小于 100 且递增的百分位，例如 50,90,99,99.9,99.99</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: at most 20 percentiles</source>
        <translation>“%1”：最多 20 个百分位</translation>
    </message>
    <message>
        <source>its settings lack %1</source>
        <translation>其设置中缺少 %1</translation>
    </message>
    <message>
        <source>its mix: %1</source>
        <translation>其比例：%1</translation>
    </message>
    <message>
        <source>%1 s: sent %2, acknowledged %3</source>
        <translation>第 %1 秒：发送 %2，确认 %3</translation>
    </message>
    <message>
        <source>, ack p50 %1 p99 %2</source>
        <translation>，确认 p50 %1 p99 %2</translation>
    </message>
    <message>
        <source>, %1 late</source>
        <translation>，迟到 %1</translation>
    </message>
    <message>
        <source>, %1 repeats</source>
        <translation>，重发 %1</translation>
    </message>
    <message>
        <source>, broke %1</source>
        <translation>，违反 %1</translation>
    </message>
    <message>
        <source>, %1 not taken by the sockets</source>
        <translation>，套接字未接收 %1</translation>
    </message>
    <message>
        <source> (warm-up, left out)</source>
        <translation>（预热，不计入）</translation>
    </message>
    <message>
        <source> (the load is over: waiting for the last answers)</source>
        <translation>（负载已结束：等待最后的应答）</translation>
    </message>
    <message>
        <source>written by an older rfidsim (no run id, settings or times): run it again</source>
        <translation>由较旧的 rfidsim 写出（没有运行编号、设置或时间）：请重新运行</translation>
    </message>
    <message>
        <source>a run without its id or times</source>
        <translation>一次运行缺少编号或时间</translation>
    </message>
    <message>
        <source>a summary of no run</source>
        <translation>汇总中没有任何运行</translation>
    </message>
    <message>
        <source>no run to combine</source>
        <translation>没有可合并的运行</translation>
    </message>
    <message>
        <source>%1 and %2 hold the same run (%3): it would count twice</source>
        <translation>%1 和 %2 含有同一次运行（%3）：会被计算两次</translation>
    </message>
    <message>
        <source>%1 was run under other rules than %2: %3 %4, not %5</source>
        <translation>%1 的规则与 %2 不同：%3 为 %4，而不是 %5</translation>
    </message>
    <message>
        <source>%1 tested %2, %3 tested %4: make sure that is one server</source>
        <translation>%1 测试的是 %2，%3 测试的是 %4：请确认这是同一台服务器</translation>
    </message>
    <message>
        <source>%1 (%2 to %3, on %4) did not run at the same time as any other: the rates do not add up to a load the server had at once (--start-at starts them together)</source>
        <translation>%1（%2 至 %3，在 %4 上）与其他运行都不同时：各速率相加并不是服务器同一时刻承受的负载（--start-at 可让它们同时开始）</translation>
    </message>
    <message>
        <source>offered</source>
        <translation>计划负载</translation>
    </message>
    <message>
        <source>%1 reports/s (%2) for %3 s from %4 reader(s) to %5</source>
        <translation>每秒 %1 条上报（%2），持续 %3 秒，从 %4 台读卡器发往 %5</translation>
    </message>
    <message>
        <source>Poisson arrivals</source>
        <translation>泊松到达</translation>
    </message>
    <message>
        <source>constant rate</source>
        <translation>恒定速率</translation>
    </message>
    <message>
        <source>achieved</source>
        <translation>实际负载</translation>
    </message>
    <message>
        <source>%1 reports/s: %2 sent, %3 repeats%4</source>
        <translation>每秒 %1 条上报：发送 %2，重发 %3%4</translation>
    </message>
    <message>
        <source>and %1 report(s) of the warm-up, left out of every figure</source>
        <translation>另有 %1 条预热上报，不计入任何数字</translation>
    </message>
    <message>
        <source>acknowledged</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>%1 in time (%2 of %3), %4 late, %5 unanswered</source>
        <translation>%1 按时（%3 条中的 %2 条），迟到 %4，未应答 %5</translation>
    </message>
    <message>
        <source>  latency</source>
        <translation>  延迟</translation>
    </message>
    <message>
        <source>replies</source>
        <translation>回复</translation>
    </message>
    <message>
        <source>%1 of %2 card reads in time, %3 late, %4 unanswered, %5 naming another card</source>
        <translation>%2 次刷卡中 %1 次按时，迟到 %3，未应答 %4，%5 次卡号不符</translation>
    </message>
    <message>
        <source>schedule lag</source>
        <translation>时间表滞后</translation>
    </message>
    <message>
        <source>ICMP</source>
        <translation>ICMP</translation>
    </message>
    <message>
        <source>%1 command(s) answered</source>
        <translation>应答了 %1 条命令</translation>
    </message>
    <message>
        <source>%1 answer(s) from another address or port</source>
        <translation>%1 个应答来自其他地址或端口</translation>
    </message>
    <message>
        <source>%1 answer(s) to reports too old to tell apart</source>
        <translation>%1 个应答针对的上报太旧，已无法区分</translation>
    </message>
    <message>
        <source>%1 report(s) cut short by the stop, left out</source>
        <translation>%1 条上报因停止而被提前截止，不计入</translation>
    </message>
    <message>
        <source>other</source>
        <translation>其他</translation>
    </message>
    <message>
        <source>acknowledgement within %1 ms</source>
        <translation>%1 毫秒内确认</translation>
    </message>
    <message>
        <source>after %1 ms without acknowledgement</source>
        <translation>%1 毫秒未得到确认后重发</translation>
    </message>
    <message>
        <source>; %1 % of the reports as after a lost acknowledgement</source>
        <translation>；%1 % 的上报按确认丢失处理</translation>
    </message>
    <message>
        <source>%1 repeat(s) sent (%2), each to be acknowledged again</source>
        <translation>发送了 %1 次重发（%2），每次都须再次得到确认</translation>
    </message>
    <message>
        <source>no report was repeated, so repeats were not tried (--repeat-ms %1 is not below --ack-timeout %2)</source>
        <translation>没有上报被重发，所以没有检验重发（--repeat-ms %1 不小于 --ack-timeout %2）</translation>
    </message>
    <message>
        <source>no report was repeated, so repeats were not tried (every acknowledgement came within --repeat-ms %1, and the mix has repeat=%2)</source>
        <translation>没有上报被重发，所以没有检验重发（所有确认都在 --repeat-ms %1 内到达，且比例中 repeat=%2）</translation>
    </message>
    <message>
        <source>a display reply naming its card to every card read</source>
        <translation>每次刷卡都要有带其卡号的显示回复</translation>
    </message>
    <message>
        <source>no display reply wanted (--no-expect-reply)</source>
        <translation>不要求显示回复（--no-expect-reply）</translation>
    </message>
    <message>
        <source>answers taken from any address and port (--accept-any-source)</source>
        <translation>接受来自任何地址和端口的应答（--accept-any-source）</translation>
    </message>
    <message>
        <source>answers only from %1, where the reports went</source>
        <translation>只接受来自 %1（上报的目的地）的应答</translation>
    </message>
    <message>
        <source>mix %1</source>
        <translation>比例 %1</translation>
    </message>
    <message>
        <source>rules</source>
        <translation>规则</translation>
    </message>
    <message>
        <source>what it means</source>
        <translation>含义</translation>
    </message>
    <message>
        <source>threshold</source>
        <translation>阈值</translation>
    </message>
    <message>
        <source>outcome</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>met</source>
        <translation>达到</translation>
    </message>
    <message>
        <source>missed</source>
        <translation>未达到</translation>
    </message>
    <message>
        <source>measured</source>
        <translation>测得</translation>
    </message>
    <message>
        <source>Load
  --load RATE turns the readers into a source of card reports to the server
  at --host (the server under test: the window, rfidctl listen or your own):
  RATE reports a second in total, spread over the readers, for --seconds or
  --count reports, after --warmup seconds offered but left out of every
  figure. --arrivals constant spaces them evenly; poisson leaves random gaps
  of the same mean between them, as card swipes come (see --seed). Open
  loop: a report&apos;s latency counts from when it was due, not when it left,
  so a server that stalls shows as late answers, not as a slower offer.
  The reports are card reads and leaves in the shares of --mix, each with a
  card number of its own. A report not acknowledged within --repeat-ms
  (with --load 250 by default) is sent again with the same header, as a
  reader does, until its acknowledgement times out or --max-repeats; the
  mix&apos;s repeat share is sent again after --repeat-ms as after a lost
  acknowledgement. The readers answer the server&apos;s other commands as they
  always do. Each answer is checked against the rules:
    ack-missing       a report not acknowledged within --ack-timeout
    ack-bytes         an acknowledgement that is not 69 and bytes 1..8 of its report
    ack-unsent        an acknowledgement of a report the reader never sent
    repeat-not-acked  a repeated report not acknowledged again
    reply-missing     a card read acknowledged but not answered on the display
                      within --ack-timeout (--no-expect-reply for a server
                      that does not answer)
    reply-card        a display reply naming another card than the card read
                      it answers (the reader&apos;s own, in their order)
    answer-source     an answer from another address or port than --host
                      (--accept-any-source takes them)
    stray             a datagram that answers nothing that was sent
  An answer later than --ack-timeout breaks its rule but is measured all the
  same, until the end of the run. A report never answered counts as above
  every answer: a percentile that falls among them is shown as &gt; 1000 ms
  (unanswered), and in JSON as null beside &quot;unanswered&quot;. ICMP errors that come
  back (nothing listens, no route) are counted and named in the verdict.
  Every second a line of that second&apos;s figures; at the end the figures
  (rates, latencies at --percentiles from a histogram of 0.8 % precision),
  the rules as they were really tried, the count of each, the thresholds
  and the verdict. --threshold METRIC OP VALUE, e.g. &apos;ack_p99&lt;=50ms&apos; or
  &apos;unanswered&lt;=0.1%&apos; (repeatable), fails the run when it is not met: METRIC
  is ack_pN, reply_pN or lag_pN (N a percentile), ack_max, reply_max,
  lag_max, unanswered, acked, late, rate or a rule&apos;s name; OP one of &lt; &lt;= &gt;
  &gt;= ==; VALUE a time (us, ms, s), a count, or a share of the reports in %.
  --hgrm FILE writes the acknowledgements&apos; latency distribution in
  HdrHistogram&apos;s percentile text, which its plotters read (the replies&apos; in
  FILE with -replies before its extension). With --json all of it is JSON
  lines: load_start with the settings, load_progress every second, and
  load_summary with the histograms, the run&apos;s id, machine, start and end
  (UTC), settings and version. --merge A B ... combines the runs of several
  machines into the figures of all of them: it refuses a run given twice and
  runs under other rules or mixes, and names runs that did not overlap in
  time; --start-at TIME (ISO 8601, or HH:MM[:SS] today) starts them
  together. Ctrl-C stops sending at once and waits at most a second for the
  answers in flight; a second Ctrl-C ends at once. The verdict fails, giving
  every reason, when a rule broke, a threshold was missed, the generator
  could not keep its own schedule (generator_behind: the figures are then
  this machine&apos;s) or the readers&apos; sockets would not take datagrams (unsent:
  on one machine the kernel charges them to the reader until the server
  reads them).</source>
        <translation>负载
  --load RATE 把读卡器变成向 --host 上的服务器（被测服务器：窗口、rfidctl
  listen 或你自己的）发送刷卡上报的负载源：总共每秒 RATE 条上报，分摊到各台
  读卡器，持续 --seconds 秒或共 --count 条，之前先有 --warmup 秒的预热，
  预热不计入任何数字。--arrivals constant 使上报均匀分布；poisson 让它们
  以相同平均值的随机间隔到达，就像真实的刷卡（见 --seed）。开环：每条上报
  的延迟从它应当发出的时刻算起，而不是实际发出的时刻，因此卡顿的服务器表现
  为迟到的应答，而不是更低的负载。上报为刷卡和离开，比例由 --mix 给出，
  每条都有自己的卡号。在 --repeat-ms（--load 时默认 250）内未得到确认的上报
  会像读卡器那样以相同报头重发，直到确认超时或达到 --max-repeats；比例中的
  repeat 部分像确认丢失后那样在 --repeat-ms 后再发一次。读卡器照常应答服务器
  的其他命令。每个应答都按以下规则检查：
    ack-missing       上报在 --ack-timeout 内未得到确认
    ack-bytes         确认不是 69 加上其上报的第 1..8 字节
    ack-unsent        对读卡器从未发送过的上报的确认
    repeat-not-acked  重发的上报没有再次得到确认
    reply-missing     刷卡得到确认，但 --ack-timeout 内显示屏上没有回复
                      （不回复的服务器请用 --no-expect-reply）
    reply-card        显示回复中的卡号不是它所应答的那次刷卡的卡号
                      （按读卡器和顺序对应）
    answer-source     应答来自 --host 之外的地址或端口
                      （--accept-any-source 接受它们）
    stray             数据报不对应任何已发送的内容
  晚于 --ack-timeout 的应答违反规则，但仍会被测量，直到运行结束。从未得到
  应答的上报算作比所有应答都慢：落在它们之中的百分位显示为 &gt; 1000 ms
  （未应答），JSON 中为 null，旁边给出 &quot;unanswered&quot;。返回的 ICMP 错误（无人
  监听、无路由）会被计数，并在结论中说明。
  每秒一行该秒的数字；最后给出各项数字（速率，来自精度 0.8 % 的直方图的
  --percentiles 各百分位延迟）、实际检验过的规则、各规则的次数、阈值和结论。
  --threshold 条件（指标、运算符、数值连写），例如 &apos;ack_p99&lt;=50ms&apos; 或
  &apos;unanswered&lt;=0.1%&apos;（可重复），未达到时运行判为未通过：指标为 ack_pN、
  reply_pN 或 lag_pN（N 为百分位）、ack_max、reply_max、lag_max、
  unanswered、acked、late、rate 或某条规则的名称；运算符为 &lt; &lt;= &gt; &gt;= ==
  之一；数值为时间（us、ms、s）、次数，或带 % 的上报比例。
  --hgrm FILE 把确认延迟的分布以 HdrHistogram 的百分位文本写出，它的绘图
  工具可以读取（回复的分布写入扩展名前加 -replies 的 FILE）。加 --json 时
  全部以 JSON 行输出：load_start 带有设置，每秒一行 load_progress，最后
  load_summary 带有直方图、运行编号、机器、开始和结束时间（UTC）、设置和
  版本。--merge A B ... 把多台机器的运行合并成总的数字：同一次运行给了两次、
  规则或比例不同的运行会被拒绝，时间上不重叠的运行会被指出；--start-at TIME
  （ISO 8601，或今天的 HH:MM[:SS]）让它们同时开始。Ctrl-C 立即停止发送，
  最多再等一秒接收途中的应答；再按一次 Ctrl-C 立即结束。违反规则、未达到
  阈值、负载发生器跟不上自己的时间表（generator_behind：此时数字反映的是
  本机）或读卡器的套接字不再接收数据报（unsent：在同一台机器上，服务器读取
  之前，内核一直把这些数据报记在读卡器名下）时，结论为未通过，并列出每个
  原因。</translation>
    </message>
    <message>
        <source>Exit status
  0         success; with --load or --merge: every rule held and every
            threshold was met
  1         with --load or --merge: a rule broke, a threshold was missed,
            the generator fell behind or datagrams could not be sent (the
            verdict names each)
  2         a bad command line (the message names the option), or files
            that --merge refuses
  3         an address cannot be bound
  130, 143  ended by Ctrl-C or SIGTERM (with --load after its summary)</source>
        <translation>退出状态
  0         成功；配合 --load 或 --merge：所有规则都满足，所有阈值都达到
  1         配合 --load 或 --merge：违反了规则、未达到阈值、负载发生器落后
            或数据报无法发送（结论会逐一说明）
  2         命令行有误（消息会指出是哪个选项），或 --merge 拒绝了所给的文件
  3         无法绑定地址
  130, 143  被 Ctrl-C 或 SIGTERM 结束（--load 时在输出汇总之后）</translation>
    </message>
    <message>
        <source>%1 reports</source>
        <translation>%1 条上报</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>offering %1 reports/s for %2 from %3 reader(s) to %4 (Ctrl-C ends)</source>
        <translation>以每秒 %1 条上报的负载，共 %2，从 %3 台读卡器发往 %4（按 Ctrl-C 结束）</translation>
    </message>
    <message>
        <source>after a warm-up of %1 s, left out of the figures</source>
        <translation>先预热 %1 秒，不计入数字</translation>
    </message>
    <message>
        <source>waiting until %1 (%2 UTC) to start</source>
        <translation>等到 %1（UTC %2）开始</translation>
    </message>
    <message>
        <source>stopping: nothing more is sent; waiting up to %1 ms for the answers in flight (Ctrl-C again ends at once)</source>
        <translation>正在停止：不再发送；最多再等 %1 毫秒接收途中的应答（再按 Ctrl-C 立即结束）</translation>
    </message>
    <message>
        <source>  %1: run %2 on %3, %4 to %5</source>
        <translation>  %1：运行 %2，在 %3 上，%4 至 %5</translation>
    </message>
    <message>
        <source>note: %1</source>
        <translation>注意：%1</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not ADDR[:PORT] or NAME[:PORT]</source>
        <translation>“%1”不是 地址[:端口] 或 名称[:端口]</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: %2</source>
        <translation>“%1”：%2</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is neither an ISO 8601 date and time (2026-12-16T12:00:00+08:00) nor HH:MM[:SS] today</source>
        <translation>“%1”既不是 ISO 8601 日期时间（2026-12-16T12:00:00+08:00），也不是今天的 HH:MM[:SS]</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is past (%2 UTC)</source>
        <translation>“%1”已经过去（UTC %2）</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is more than a day ahead</source>
        <translation>“%1”在一天以后</translation>
    </message>
    <message>
        <source>Interval of resending an unacknowledged card report (with --load 250, so that a repeat comes before --ack-timeout).</source>
        <translation>未得到确认的刷卡上报的重发间隔（--load 时为 250，使重发在 --ack-timeout 之前发生）。</translation>
    </message>
    <message>
        <source>Seed of the fault generator and of --arrivals poisson.</source>
        <translation>故障生成器和 --arrivals poisson 的随机种子。</translation>
    </message>
    <message>
        <source>With --load: offer this many reports (after the warm-up) instead of offering for --seconds.</source>
        <translation>配合 --load：（预热之后）发送这么多条上报，而不是持续 --seconds 秒。</translation>
    </message>
    <message>
        <source>With --load: offer the load this long first and leave it out of every figure.</source>
        <translation>配合 --load：先施加这么长时间的负载，且不计入任何数字。</translation>
    </message>
    <message>
        <source>With --load: reports evenly spaced (constant), or at random moments of the same mean rate (poisson).</source>
        <translation>配合 --load：上报均匀分布（constant），或以相同平均速率在随机时刻到达（poisson）。</translation>
    </message>
    <message>
        <source>With --load: start at this moment, ISO 8601 or HH:MM[:SS] today (several machines together).</source>
        <translation>配合 --load：在此时刻开始，ISO 8601 或今天的 HH:MM[:SS]（让多台机器同时开始）。</translation>
    </message>
    <message>
        <source>With --load: answers from another address or port than --host are no fault.</source>
        <translation>配合 --load：来自 --host 之外的地址或端口的应答不算错误。</translation>
    </message>
    <message>
        <source>With --load or --merge: the percentiles to report.</source>
        <translation>配合 --load 或 --merge：要报告的百分位。</translation>
    </message>
    <message>
        <source>With --load or --merge: a limit that fails the run when not met, e.g. &apos;ack_p99&lt;=50ms&apos; or &apos;unanswered&lt;=0.1%&apos; (repeatable; see Load below).</source>
        <translation>配合 --load 或 --merge：未达到即判为未通过的限值，例如 &apos;ack_p99&lt;=50ms&apos; 或 &apos;unanswered&lt;=0.1%&apos;（可重复；见下面的“负载”）。</translation>
    </message>
    <message>
        <source>With --load or --merge: write the latency distribution in HdrHistogram&apos;s percentile text to FILE.</source>
        <translation>配合 --load 或 --merge：把延迟分布以 HdrHistogram 的百分位文本写入 FILE。</translation>
    </message>
    <message>
        <source>and --seconds: choose one</source>
        <translation>与 --seconds：只能选一个</translation>
    </message>
    <message>
        <source>%1 reports at %2/s take more than a day</source>
        <translation>以每秒 %2 条发送 %1 条上报需要一天以上</translation>
    </message>
    <message>
        <source>; </source>
        <translation>；</translation>
    </message>
    <message>
        <source>, </source>
        <translation>，</translation>
    </message>
    <message>
        <source>The run second by second</source>
        <translation>逐秒的运行情况</translation>
    </message>
    <message>
        <source>second of the run</source>
        <translation>运行的第几秒</translation>
    </message>
    <message>
        <source>reports a second</source>
        <translation>每秒上报条数</translation>
    </message>
    <message>
        <source>Latency by percentile</source>
        <translation>各百分位的延迟</translation>
    </message>
    <message>
        <source>percentile, as 1/(1-percentile): 10 is 90 %, 100 is 99 %, 1000 is 99.9 %</source>
        <translation>百分位，以 1/(1-百分位) 表示：10 为 90 %，100 为 99 %，1000 为 99.9 %</translation>
    </message>
    <message>
        <source>latency (ms)</source>
        <translation>延迟（毫秒）</translation>
    </message>
    <message>
        <source>acknowledgements</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>display replies</source>
        <translation>显示回复</translation>
    </message>
    <message>
        <source>en</source>
        <comment>the language of the report page, as HTML names it</comment>
        <translation>zh-CN</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>通过</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>未通过</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Rules</source>
        <translation>规则</translation>
    </message>
    <message>
        <source>what breaking it means</source>
        <translation>违反它意味着什么</translation>
    </message>
    <message>
        <source>times broken</source>
        <translation>违反次数</translation>
    </message>
    <message>
        <source>Figures</source>
        <translation>数字</translation>
    </message>
    <message>
        <source>No second of this run was kept.</source>
        <translation>这次运行没有保留逐秒的数字。</translation>
    </message>
    <message>
        <source>Each second&apos;s own figures; the latencies of a merge&apos;s second are the highest any of its machines saw.</source>
        <translation>每秒自己的数字；合并结果中某一秒的延迟取各台机器在该秒见到的最高值。</translation>
    </message>
    <message>
        <source>The latency at each percentile of the reports; %1 report(s) never answered lie above the end of the line.</source>
        <translation>上报在各百分位的延迟；%1 条从未得到应答的上报位于曲线末端之上。</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not TIME:RATE, e.g. 30s:1000 (a stage of 0.1 s to a day, a rate from 0 to 10000000)</source>
        <translation>“%1”不是 TIME:RATE 的形式，例如 30s:1000（每段 0.1 秒到一天，速率 0 到 10000000）</translation>
    </message>
    <message>
        <source>the stages last more than a day, or never offer a report a second</source>
        <translation>各段合计超过一天，或速率从未达到每秒一条上报</translation>
    </message>
    <message>
        <source>Replay of %1 against %2</source>
        <translation>对 %2 重放 %1</translation>
    </message>
    <message>
        <source>Ramp %1 against %2</source>
        <translation>对 %2 施加斜坡负载 %1</translation>
    </message>
    <message>
        <source>Load of %1 reports/s against %2</source>
        <translation>对 %2 施加每秒 %1 条上报的负载</translation>
    </message>
    <message>
        <source>replaying %1: %2 card report(s) (C1 %3, D1 %4, CF %5, DF %6) of %7 card(s) from %8 reader(s) over %9 s</source>
        <translation>重放 %1：%2 条刷卡上报（C1 %3，D1 %4，CF %5，DF %6），共 %7 张卡，来自 %8 台读卡器，历时 %9 秒</translation>
    </message>
    <message>
        <source>  reader %1 (device %2) as %3: %4 report(s)</source>
        <translation>  读卡器 %1（机号 %2）模拟为 %3：%4 条上报</translation>
    </message>
    <message>
        <source>  %1 repeat(s) in the capture left out: the readers repeat what is not acknowledged</source>
        <translation>  抓包中的 %1 次重发未照搬：读卡器会自行重发未得到确认的上报</translation>
    </message>
    <message>
        <source>to %1 (Ctrl-C ends)</source>
        <translation>发往 %1（按 Ctrl-C 结束）</translation>
    </message>
    <message>
        <source>offering the ramp %1 (%2 s) from %3 reader(s) to %4 (Ctrl-C ends)</source>
        <translation>施加斜坡负载 %1（%2 秒），从 %3 台读卡器发往 %4（按 Ctrl-C 结束）</translation>
    </message>
    <message>
        <source>The run</source>
        <translation>本次运行</translation>
    </message>
    <message>
        <source>searching the limit of %1: runs of %2 s from %3 reports/s, %4 s apart, from %5 reader(s) (Ctrl-C ends)</source>
        <translation>寻找 %1 的极限：每次运行 %2 秒，从每秒 %3 条上报开始，间隔 %4 秒，%5 台读卡器（按 Ctrl-C 结束）</translation>
    </message>
    <message>
        <source>  %1 reports/s: fail: %2</source>
        <translation>  每秒 %1 条：未通过：%2</translation>
    </message>
    <message>
        <source>interrupted after %1 run(s)</source>
        <translation>运行 %1 次后被中断</translation>
    </message>
    <message>
        <source>no rate passed: the server fails at %1 reports/s already</source>
        <translation>没有通过的速率：服务器在每秒 %1 条时就已未通过</translation>
    </message>
    <message>
        <source>limit: above %1 reports/s, the highest tried (the generator&apos;s own limit comes first)</source>
        <translation>极限：高于每秒 %1 条，即试过的最高速率（负载发生器自身的极限先到）</translation>
    </message>
    <message>
        <source>limit: %1 reports/s (passed at %1/s, failed at %2/s, %3 % above)</source>
        <translation>极限：每秒 %1 条（每秒 %1 条时通过，每秒 %2 条时未通过，高出 %3 %）</translation>
    </message>
    <message>
        <source>The run that passed, at %1 reports/s:</source>
        <translation>通过的那次运行，每秒 %1 条：</translation>
    </message>
    <message>
        <source>The run that failed above it, at %1 reports/s:</source>
        <translation>高于它而未通过的那次运行，每秒 %1 条：</translation>
    </message>
    <message>
        <source>The limit of %1</source>
        <translation>%1 的极限</translation>
    </message>
    <message>
        <source>%1 reports/s: pass</source>
        <translation>每秒 %1 条：通过</translation>
    </message>
    <message>
        <source>%1 reports/s: fail: %2</source>
        <translation>每秒 %1 条：未通过：%2</translation>
    </message>
    <message>
        <source>The run that passed, at %1 reports/s</source>
        <translation>通过的那次运行，每秒 %1 条</translation>
    </message>
    <message>
        <source>The run that failed above it, at %1 reports/s</source>
        <translation>高于它而未通过的那次运行，每秒 %1 条</translation>
    </message>
    <message>
        <source>%1 run(s) against %2, combined</source>
        <translation>对 %2 的 %1 次运行，合并</translation>
    </message>
    <message>
        <source>%1: run %2 on %3, %4 to %5</source>
        <translation>%1：运行 %2，在 %3 上，%4 至 %5</translation>
    </message>
    <message>
        <source>All runs together</source>
        <translation>所有运行合在一起</translation>
    </message>
    <message>
        <source>give it as --report FILE.html or --report=FILE.html</source>
        <translation>请写成 --report FILE.html 或 --report=FILE.html</translation>
    </message>
    <message>
        <source>%1: no such file</source>
        <translation>%1：没有这个文件</translation>
    </message>
    <message>
        <source>%1: not a capture file, or a damaged one (%2)</source>
        <translation>%1：不是抓包文件，或文件已损坏（%2）</translation>
    </message>
    <message>
        <source>%1: a capture of link type %2, which carries no IPv4 datagrams of readers</source>
        <translation>%1：链路类型为 %2 的抓包，其中没有读卡器的 IPv4 数据报</translation>
    </message>
    <message>
        <source>%1: damaged after %2 packet(s): %3</source>
        <translation>%1：在第 %2 个包之后已损坏：%3</translation>
    </message>
    <message>
        <source>%1 holds no UDP datagram (%2 packet(s)): not a capture of readers</source>
        <translation>%1 中没有 UDP 数据报（共 %2 个包）：不是读卡器的抓包</translation>
    </message>
    <message>
        <source>%1 holds %2 UDP datagram(s), none of them of the readers&apos; protocol: a capture of another protocol</source>
        <translation>%1 中有 %2 个 UDP 数据报，没有一个属于读卡器协议：这是其他协议的抓包</translation>
    </message>
    <message>
        <source>%1 holds %2 datagram(s) of the readers&apos; protocol but no card report from a reader: nothing to replay</source>
        <translation>%1 中有 %2 个读卡器协议的数据报，但没有读卡器发出的刷卡上报：没有可重放的内容</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not FROM=TO, each ADDR or ADDR:PORT (e.g. 192.168.1.50=127.0.0.5)</source>
        <translation>“%1”不是 FROM=TO 的形式，两边各为 ADDR 或 ADDR:PORT（例如 192.168.1.50=127.0.0.5）</translation>
    </message>
    <message>
        <source>Test the server at --host with a ramp instead of one rate: TIME:RATE,... e.g. 30s:1000,60s:5000,30s:0, each stage moving the offered rate in a straight line to its RATE (see Stages below).</source>
        <translation>以斜坡负载而不是单一速率测试 --host 上的服务器：TIME:RATE,...，例如 30s:1000,60s:5000,30s:0，每一段把施加的速率沿直线变到它的 RATE（见下面的“斜坡”）。</translation>
    </message>
    <message>
        <source>Find the highest rate at which the server at --host still passes (every rule and --threshold), by runs of --seconds (5 unless given) from --load RATE (1000 unless given) up (see Stages below).</source>
        <translation>寻找 --host 上的服务器仍能通过（满足每条规则和 --threshold）的最高速率：每次运行 --seconds 秒（未给出时为 5），从 --load RATE（未给出时为 1000）开始向上（见下面的“斜坡”）。</translation>
    </message>
    <message>
        <source>With --find-limit: the pause between its runs, for the server to settle.</source>
        <translation>配合 --find-limit：两次运行之间的停顿，让服务器恢复平稳。</translation>
    </message>
    <message>
        <source>Play the readers&apos; side of a capture made with --capture (by the window, rfidctl or rfidsim) against the server at --host, and judge its answers as --load does (see Stages below).</source>
        <translation>把用 --capture（由窗口、rfidctl 或 rfidsim）录下的抓包中读卡器一方的内容对 --host 上的服务器重放，并像 --load 一样评判它的应答（见下面的“斜坡”）。</translation>
    </message>
    <message>
        <source>With --replay: simulate the capture&apos;s reader FROM (ADDR or ADDR:PORT) at TO (repeatable; by default loopback addresses stay, others take 127.0.0.5, 127.0.0.6, ...).</source>
        <translation>配合 --replay：把抓包中的读卡器 FROM（ADDR 或 ADDR:PORT）模拟在 TO（可重复；默认回环地址不变，其他地址依次用 127.0.0.5、127.0.0.6、……）。</translation>
    </message>
    <message>
        <source>With --replay: play the capture N times as fast, or as fast as the readers can send (max).</source>
        <translation>配合 --replay：以 N 倍速重放抓包，或以读卡器能发送的最快速度重放（max）。</translation>
    </message>
    <message>
        <source>With a load run or --merge: write one self-contained HTML page with the settings, the verdict, the rules and two charts.</source>
        <translation>配合负载测试或 --merge：写出一个自包含的 HTML 页面，内有设置、结论、规则和两幅图表。</translation>
    </message>
    <message>
        <source>and %1: choose one</source>
        <translation>与 %1：只能选一个</translation>
    </message>
    <message>
        <source>%1 or %2</source>
        <translation>%1 或 %2</translation>
    </message>
    <message>
        <source>goes with %1</source>
        <translation>须与 %1 同用</translation>
    </message>
    <message>
        <source>a kind (two hex digits)</source>
        <translation>应为一种类型（两位十六进制数字）</translation>
    </message>
    <message>
        <source>%1 at %2x</source>
        <translation>%1，%2 倍速</translation>
    </message>
    <message>
        <source>%1 as fast as possible</source>
        <translation>%1，尽可能快</translation>
    </message>
    <message>
        <source>name the files of JSON lines to combine</source>
        <translation>请给出要合并的 JSON 行文件</translation>
    </message>
    <message>
        <source>not with --replay: the capture&apos;s readers are simulated (--map places them)</source>
        <translation>不能与 --replay 同用：模拟的是抓包中的读卡器（用 --map 安排它们的位置）</translation>
    </message>
    <message>
        <source>%1 s: offered %2, sent %3, acknowledged %4</source>
        <translation>第 %1 秒：施加 %2，发送 %3，确认 %4</translation>
    </message>
    <message>
        <source>replay of %1</source>
        <translation>重放 %1</translation>
    </message>
    <message>
        <source>the mean of the ramp %1</source>
        <translation>斜坡 %1 的平均值</translation>
    </message>
    <message>
        <source>ack p50</source>
        <translation>确认 p50</translation>
    </message>
    <message>
        <source>ack p99</source>
        <translation>确认 p99</translation>
    </message>
    <message>
        <source>ack max</source>
        <translation>确认最大值</translation>
    </message>
    <message>
        <source>ack latency (ms)</source>
        <translation>确认延迟（毫秒）</translation>
    </message>
    <message>
        <source>Stages, limits, replays and reports
  --stages, --find-limit and --replay are load runs too: what Load says of
  --load, its rules, figures, thresholds and JSON holds for them.
  --stages 30s:1000,60s:5000,30s:0 ramps the offered rate in a straight line
  from 0 (or the stage before) to each stage&apos;s rate over its time, as k6&apos;s
  stages do (TIME in s, ms or m); every second&apos;s line shows the rate the
  ramp offered in it, the summary the mean.
  --find-limit runs the load for --seconds (5 unless given) at --load RATE
  (1000 unless given), then at twice the rate while the server passes (every
  rule held, every --threshold met) or half while it fails, then halves the
  gap between the highest rate that passed and the lowest that failed until
  they are within 5 %, pausing --settle seconds between runs (a run that
  failed only because the generator fell behind is tried once more). It
  prints each run, then the limit with the run that passed and the run that failed above
  it (JSON: limit_step lines and a limit_summary with both). It exits 0 when
  it found a limit, 1 when no rate passed, as Exit status says otherwise.
  --replay CAPTURE.pcap plays the card reports (C1, D1, CF, DF) of every
  reader in a capture made with --capture against --host, with their
  original spacing (--speed 10: ten times as fast; max: as fast as the
  readers can send), their card numbers and kinds. A reader of the capture
  is simulated at its own address when it is on loopback, else at 127.0.0.5,
  127.0.0.6, ... or where --map puts it, with its device number. Reports the
  capture holds twice are played once: the simulated reader repeats what is
  not acknowledged, as a reader does. The server&apos;s answers are judged as a
  load run&apos;s. A capture with no card report, a damaged file, or a capture of
  another protocol is refused with a message (exit 2).
  --report FILE.html writes the run (or the merge) as one page that needs no
  network to open: the settings, the verdict with its reasons, the rules
  with their counts, the figures, and two charts: the figures second by
  second (offered and achieved rate, acknowledgement p50, p99 and max,
  unanswered) and the latency by percentile on HdrHistogram&apos;s 1/(1-p)
  axis. With --find-limit the page shows the run that passed and the run
  that failed above it.</source>
        <translation>斜坡、极限、重放和报告
  --stages、--find-limit 和 --replay 也是负载测试：“负载”一节关于 --load、
  其规则、数字、阈值和 JSON 所说的，对它们同样适用。
  --stages 30s:1000,60s:5000,30s:0 在每一段的时间内把施加的速率从 0（或前一
  段的速率）沿直线变到该段的速率，与 k6 的 stages 相同（TIME 以 s、ms 或 m
  为单位）；每秒一行显示斜坡在该秒施加的速率，汇总给出平均值。
  --find-limit 以 --load RATE（未给出时为 1000）运行 --seconds 秒（未给出时
  为 5），服务器通过（满足每条规则和每个 --threshold）时速率加倍，未通过时
  减半，然后不断把通过的最高速率与未通过的最低速率之间的差距减半，直到两者
  相差不超过 5 %，每两次运行之间停顿 --settle 秒（仅因负载发生器落后而未通过的
  运行会再试一次）。它打印每次运行，最后给出
  极限，以及通过的那次运行和高于它而未通过的那次运行（JSON：limit_step 行和
  包含这两者的 limit_summary）。找到极限时退出码为 0，没有任何速率通过时为
  1，其余情况见“退出状态”。
  --replay CAPTURE.pcap 把用 --capture 录下的抓包中每台读卡器的刷卡上报
  （C1、D1、CF、DF）对 --host 重放，保持原来的间隔（--speed 10：十倍速；
  max：读卡器能发送的最快速度）、卡号和类型。抓包中的读卡器如果在回环地址上
  就在原地址模拟，否则依次模拟在 127.0.0.5、127.0.0.6、……，或 --map 指定的
  位置，并保留它的机号。抓包中出现两次的上报只重放一次：模拟的读卡器会像真实
  读卡器一样自行重发未得到确认的上报。服务器的应答按负载测试的方式评判。
  没有刷卡上报的抓包、损坏的文件或其他协议的抓包会被拒绝并给出说明（退出码
  2）。
  --report FILE.html 把这次运行（或合并结果）写成一个无需网络即可打开的页面：
  设置、结论及其原因、各规则及其次数、各项数字，以及两幅图表：逐秒的数字
  （施加和实际发送的速率，确认的 p50、p99 和最大值，未应答数）和按
  HdrHistogram 的 1/(1-p) 坐标轴画出的各百分位延迟。配合 --find-limit 时，
  页面给出通过的那次运行和高于它而未通过的那次运行。</translation>
    </message>
    <message>
        <source>ack-missing, in the second its timeout ran out</source>
        <translation>确认缺失（计在其超时到期的那一秒）</translation>
    </message>
    <message>
        <source>a display reply naming another card than the card read it answers, or addressed to another device number</source>
        <translation>显示回复中的卡号不是它所应答的那次刷卡的卡号，或发给了另一个设备号</translation>
    </message>
    <message>
        <source>  %1 reports/s: pass (achieved %2/s, ack p99 %3)</source>
        <translation>  每秒 %1 条：通过（实际每秒 %2 条，确认 p99 %3）</translation>
    </message>
</context>
</TS>
