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
    <name>rfidctl</name>
    <message>
        <source>The readers&apos; port, where search requests and network parameters go (default 39169).</source>
        <translation>读卡器的端口，搜索请求和网络参数命令发往此端口（默认 39169）。</translation>
    </message>
    <message>
        <source>This help.</source>
        <translation>本帮助。</translation>
    </message>
    <message>
        <source>--json and --csv: choose one</source>
        <translation>--json 与 --csv：只能选其一</translation>
    </message>
    <message>
        <source>%1: unexpected &apos;%2&apos;</source>
        <translation>%1：多余的“%2”</translation>
    </message>
    <message>
        <source>%1 &apos;%2&apos;: %3 (0 to 65535)</source>
        <translation>%1“%2”：%3（0 到 65535）</translation>
    </message>
    <message>
        <source>pairs of hex digits</source>
        <translation>成对的十六进制数字</translation>
    </message>
    <message>
        <source>at least %1 bytes as pairs of hex digits</source>
        <translation>至少 %1 个字节，以成对的十六进制数字表示</translation>
    </message>
    <message>
        <source>%1 bytes as pairs of hex digits</source>
        <translation>%1 个字节，以成对的十六进制数字表示</translation>
    </message>
    <message>
        <source>%1 &apos;%2&apos;: %3 (%4)</source>
        <translation>%1“%2”：%3（%4）</translation>
    </message>
    <message>
        <source>JSON lines (keys: rfidctl --help).</source>
        <translation>输出 JSON 行（各键见 rfidctl --help）。</translation>
    </message>
    <message>
        <source>CSV with a header row, where a table fits.</source>
        <translation>输出带表头行的 CSV（适合表格的场合）。</translation>
    </message>
    <message>
        <source>Local address and port (default: the first local IPv4 address, port 39169; port 0 takes a free one).</source>
        <translation>本机地址和端口（默认：第一个本机 IPv4 地址，端口 39169；端口 0 表示任取一个空闲端口）。</translation>
    </message>
    <message>
        <source>every line the window&apos;s message log would show (each datagram sent or received, each decoded report)</source>
        <translation>窗口消息日志会显示的每一行（收发的每个数据报、解析出的每条上报）</translation>
    </message>
    <message>
        <source>The reader (default 255.255.255.255:39169, every reader, as the window starts).</source>
        <translation>目标读卡器（默认 255.255.255.255:39169，即所有读卡器，与窗口启动时相同）。</translation>
    </message>
    <message>
        <source>The sender the lines name (default 0.0.0.0:0).</source>
        <translation>各行中显示的发送方（默认 0.0.0.0:0）。</translation>
    </message>
    <message>
        <source>A datagram, e.g. &quot;C1 C0 A8 01 E4 ...&quot;; none: standard input.</source>
        <translation>一个数据报，例如 &quot;C1 C0 A8 01 E4 ...&quot;；不给则读标准输入。</translation>
    </message>
    <message>
        <source>not decoded: </source>
        <translation>无法解析：</translation>
    </message>
    <message>
        <source>reader %1:%2, device %3: </source>
        <translation>读卡器 %1:%2，机号 %3：</translation>
    </message>
    <message>
        <source>Listens like the window: every report is handled by the window&apos;s own listener
(duplicate suppression, acknowledgement, the automatic reply to a card read with
the card number and time) and each new report is printed with its decoded lines.
Ends after --count reports, after --seconds, or on Ctrl-C / SIGTERM, with a summary
(standard error, or a &quot;summary&quot; object with --json).
Every report is acknowledged and answered at once; the printing waits for it. When
the output cannot keep up with a flood, reports beyond 65536 waiting are left
unprinted and counted in the summary (&quot;unprinted&quot;).
Exit: 0, 1 when --count reports did not arrive in time, 2 bad usage, 3 socket.</source>
        <translation>像窗口一样监听：每条上报都由窗口自己的监听程序处理（重复抑制、确认应答、
对刷卡上报自动回复卡号和时间），每条新的上报连同解析出的行一起打印。
收到 --count 条上报、过了 --seconds 秒，或按下 Ctrl-C / 收到 SIGTERM 时结束，
并给出汇总（在标准错误上；加 --json 时为一个 &quot;summary&quot; 对象）。
每条上报都立即确认并回复；打印排在其后。当输出跟不上大量上报时，
等待中超过 65536 条的上报不再打印，并计入汇总（&quot;unprinted&quot;）。
退出码：0；1 表示没有及时收到 --count 条上报；2 用法错误；3 套接字错误。</translation>
    </message>
    <message>
        <source>No automatic reply to a card read.</source>
        <translation>不自动回复刷卡上报。</translation>
    </message>
    <message>
        <source>A passive watch: no acknowledgement and no reply (readers repeat their reports).</source>
        <translation>只旁听：不确认也不回复（读卡器会重发上报）。</translation>
    </message>
    <message>
        <source>End after N new reports.</source>
        <translation>收到 N 条新上报后结束。</translation>
    </message>
    <message>
        <source>End after S seconds.</source>
        <translation>S 秒后结束。</translation>
    </message>
    <message>
        <source>Print every datagram and every line (receive and send lines, repeats) too.</source>
        <translation>也打印每个数据报和每一行（收发行、重复的上报）。</translation>
    </message>
    <message>
        <source>cannot make a pipe for the signals</source>
        <translation>无法为信号创建管道</translation>
    </message>
    <message>
        <source>listening on %1 (Ctrl-C ends)</source>
        <translation>正在 %1 上监听（按 Ctrl-C 结束）</translation>
    </message>
    <message>
        <source>%1 datagrams, %2 new reports, %3 repeats, %4 failed, in %5 s</source>
        <translation>%1 个数据报，%2 条新上报，%3 条重复，%4 条失败，用时 %5 秒</translation>
    </message>
    <message>
        <source>%1 reports were not printed: the output could not keep up</source>
        <translation>%1 条上报未打印：输出跟不上</translation>
    </message>
    <message>
        <source>The reader with this factory or hardware serial.</source>
        <translation>出厂序号或硬件序号为此值的读卡器。</translation>
    </message>
    <message>
        <source>The reader with this MAC (either form).</source>
        <translation>MAC 为此值的读卡器（两种形式均可）。</translation>
    </message>
    <message>
        <source>--serial and --mac: name the reader one way</source>
        <translation>--serial 与 --mac：只能用一种方式指定读卡器</translation>
    </message>
    <message>
        <source>confirmed</source>
        <comment>verdict</comment>
        <translation>已确认</translation>
    </message>
    <message>
        <source>differs</source>
        <comment>verdict</comment>
        <translation>不一致</translation>
    </message>
    <message>
        <source>no answer</source>
        <comment>verdict</comment>
        <translation>无应答</translation>
    </message>
    <message>
        <source>not found</source>
        <comment>verdict</comment>
        <translation>未找到</translation>
    </message>
    <message>
        <source>refused</source>
        <comment>verdict</comment>
        <translation>已拒绝</translation>
    </message>
    <message>
        <source>not sent</source>
        <comment>verdict</comment>
        <translation>未发送</translation>
    </message>
    <message>
        <source>dry run</source>
        <comment>verdict</comment>
        <translation>试运行</translation>
    </message>
    <message>
        <source>%1 %2 (asked %3)</source>
        <translation>%1 为 %2（要求 %3）</translation>
    </message>
    <message>
        <source>broadcast to %1</source>
        <translation>广播到 %1</translation>
    </message>
    <message>
        <source>line %1</source>
        <translation>第 %1 行</translation>
    </message>
    <message>
        <source>reader</source>
        <translation>读卡器</translation>
    </message>
    <message>
        <source>as found at %1, and left so</source>
        <translation>原在 %1，保持不变</translation>
    </message>
    <message>
        <source>as found at %1</source>
        <translation>原在 %1</translation>
    </message>
    <message>
        <source>F9 to %1: %2</source>
        <translation>F9 发往 %1：%2</translation>
    </message>
    <message>
        <source>, %1 not sent</source>
        <translation>，%1 行未发送</translation>
    </message>
    <message>
        <source> (dry run: %1 would be sent)</source>
        <translation>（试运行：将发送 %1 行）</translation>
    </message>
    <message>
        <source>no reader with %1 answered the search (%2)</source>
        <translation>没有 %1 的读卡器应答搜索（%2）</translation>
    </message>
    <message>
        <source>the reader&apos;s own record cannot be sent: %1</source>
        <translation>读卡器自身的参数记录无法发送：%1</translation>
    </message>
    <message>
        <source>the plan was refused: nothing sent</source>
        <translation>计划被拒绝：未发送任何命令</translation>
    </message>
    <message>
        <source>the plan was refused (%1 fault(s)); nothing was sent</source>
        <translation>计划被拒绝（%1 处错误）；未发送任何命令</translation>
    </message>
    <message>
        <source>would send F9 to %1</source>
        <translation>将发送 F9 到 %1</translation>
    </message>
    <message>
        <source>the socket refused the datagram to %1</source>
        <translation>套接字拒绝发送到 %1 的数据报</translation>
    </message>
    <message>
        <source>[%1/%2] %3 %4: sent to %5</source>
        <translation>[%1/%2] %3 %4：已发送到 %5</translation>
    </message>
    <message>
        <source>waiting %1 ms for the readers to restart, then searching again</source>
        <translation>等待读卡器重启 %1 毫秒，然后再次搜索</translation>
    </message>
    <message>
        <source>did not answer the search after the change (%1)</source>
        <translation>修改后未应答搜索（%1）</translation>
    </message>
    <message>
        <source>answers at %1 with every value asked</source>
        <translation>在 %1 应答，各项值均与要求一致</translation>
    </message>
    <message>
        <source>New %1.</source>
        <translation>新的%1。</translation>
    </message>
    <message>
        <source>Search and check the plan, then print the F9 frames instead of sending them. Exit 0 when every row would go through, 1 when a reader was not found, 2 when the plan is refused.</source>
        <translation>搜索并检查计划，然后打印 F9 帧而不发送。每行都能通过时退出码为 0，有读卡器未找到时为 1，计划被拒绝时为 2。</translation>
    </message>
    <message>
        <source>Milliseconds the readers get to restart before the second search (default 1000).</source>
        <translation>第二次搜索前留给读卡器重启的毫秒数（默认 1000）。</translation>
    </message>
    <message>
        <source>Give two readers one device number without a warning.</source>
        <translation>两台读卡器使用同一机号时不给出警告。</translation>
    </message>
    <message>
        <source>Searches and shows the readers&apos; network parameters (those of one with --serial or --mac).
Exit: 0 shown, 1 no such reader answered, 2 bad usage, 3 socket.</source>
        <translation>搜索并显示读卡器的网络参数（加 --serial 或 --mac 时只显示那一台）。
退出码：0 已显示；1 没有这样的读卡器应答；2 用法错误；3 套接字错误。</translation>
    </message>
    <message>
        <source>no reader answered as %1</source>
        <translation>没有读卡器以 %1 应答</translation>
    </message>
    <message>
        <source>no reader answered</source>
        <translation>没有读卡器应答</translation>
    </message>
    <message>
        <source>Finds one reader, changes the named fields of its current record, sends the network
parameters command (F9), searches again and confirms the reader answers with the new
values. F9 goes to 255.255.255.255 like the window&apos;s, or to the reader itself when it
was found by --to or --subnet alone.
</source>
        <translation>找到一台读卡器，修改其当前参数记录中指定的字段，发送网络参数命令（F9），
再次搜索并确认读卡器以新值应答。F9 与窗口一样发往 255.255.255.255；
若读卡器仅通过 --to 或 --subnet 找到，则直接发给该读卡器。
</translation>
    </message>
    <message>
        <source>netparams set: name at least one field to change (--ip, --mask, ...)</source>
        <translation>netparams set：请至少指定一个要修改的字段（--ip、--mask 等）</translation>
    </message>
    <message>
        <source>no reader answered (%1)</source>
        <translation>没有读卡器应答（%1）</translation>
    </message>
    <message>
        <source>%1 readers answered: name one with --serial or --mac</source>
        <translation>有 %1 台读卡器应答：请用 --serial 或 --mac 指定其中一台</translation>
    </message>
    <message>
        <source>Commissions every reader of PLAN.csv: as found (a search), the F9, as left (a fresh search),
and a verdict with its detail (confirmed, differs, no answer, not found, refused); printed as
text (the fields that change, by name), --csv or --json (all of them), and a summary line.
</source>
        <translation>按 PLAN.csv 调试其中的每台读卡器：调试前的状态（一次搜索）、F9、调试后的状态
（重新搜索），以及结论和详情（已确认、不一致、无应答、未找到、已拒绝）；以文本
（按名称列出变化的字段）、--csv 或 --json（全部字段）输出，最后一行为汇总。
</translation>
    </message>
    <message>
        <source>netparams apply: name one PLAN.csv</source>
        <translation>netparams apply：请指定一个 PLAN.csv</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 小时 %2 分</translation>
    </message>
    <message>
        <source>… (%1 characters)</source>
        <translation>…（共 %1 个字符）</translation>
    </message>
    <message>
        <source>Fire and forget: the readers do not answer. Exit: 0 sent, 1 the socket refused it, 2 bad usage (nothing sent), 3 socket.</source>
        <translation>只发送不等待：读卡器不应答。退出码：0 已发送；1 套接字拒绝发送；2 用法错误（未发送）；3 套接字错误。</translation>
    </message>
    <message>
        <source>Display text (GBK): display 34 characters at most, voice 36 bytes in GBK, tts 34 bytes (a Chinese character takes 2); a longer one is refused.</source>
        <translation>显示文字（GBK）：display 最多 34 个字符，voice 最多 36 个 GBK 字节，tts 最多 34 个字节（一个汉字占 2 个字节）；更长的文字会被拒绝。</translation>
    </message>
    <message>
        <source>Text to speak (GBK): with its volume tag &quot;[vN]&quot; 255 bytes at most.</source>
        <translation>要朗读的文字（GBK）：连同音量标记“[vN]”最多 255 个字节。</translation>
    </message>
    <message>
        <source>--text: %1 bytes in GBK; the display of %2 shows %3: shorten it</source>
        <translation>--text：GBK 编码 %1 个字节；%2 的显示屏只能显示 %3 个：请缩短</translation>
    </message>
    <message>
        <source>--text: %1 characters; the display of %2 shows %3: shorten it</source>
        <translation>--text：%1 个字符；%2 的显示屏只能显示 %3 个：请缩短</translation>
    </message>
    <message>
        <source>Shows a text with a beep pattern (5A).</source>
        <translation>显示一段文字并按蜂鸣方式鸣叫（5A）。</translation>
    </message>
    <message>
        <source>Shows a text, plays the voice prompts 55 41 53 and switches all relays on (5B).</source>
        <translation>显示一段文字，播放语音提示 55 41 53，并打开所有继电器（5B）。</translation>
    </message>
    <message>
        <source>Shows a text, speaks the TTS text and switches all relays on (5C).</source>
        <translation>显示一段文字，朗读 TTS 文字，并打开所有继电器（5C）。</translation>
    </message>
    <message>
        <source>Switches a relay, or all of them, on or off (78).</source>
        <translation>打开或关闭一个继电器或全部继电器（78）。</translation>
    </message>
    <message>
        <source>Switch on or off.</source>
        <translation>打开（on）或关闭（off）。</translation>
    </message>
    <message>
        <source>relay: say on or off (rfidctl relay --help)</source>
        <translation>relay：请指定 on 或 off（见 rfidctl relay --help）</translation>
    </message>
    <message>
        <source>device number, 0 to 65535</source>
        <translation>机号，0 到 65535</translation>
    </message>
    <message>
        <source>IPv4 address of the reader</source>
        <translation>读卡器的 IPv4 地址</translation>
    </message>
    <message>
        <source>UDP port of the reader, 1 to 65535</source>
        <translation>读卡器的 UDP 端口，1 到 65535</translation>
    </message>
    <message>
        <source>gateway MAC, six hex pairs</source>
        <translation>网关 MAC，六对十六进制数字</translation>
    </message>
    <message>
        <source>remote server IPv4 address</source>
        <translation>目标服务器 IPv4 地址</translation>
    </message>
    <message>
        <source>remote server MAC, six hex pairs</source>
        <translation>目标服务器 MAC，六对十六进制数字</translation>
    </message>
    <message>
        <source>parameter flags, eight 0/1 characters (bit7 first)</source>
        <translation>参数标识，八个 0/1 字符（bit7 在前）</translation>
    </message>
    <message>
        <source>a reader cannot listen on port 0: a port is 1 to 65535</source>
        <translation>读卡器不能在端口 0 上监听：端口应为 1 到 65535</translation>
    </message>
    <message>
        <source>%1 &apos;%2&apos;</source>
        <translation>%1“%2”</translation>
    </message>
    <message>
        <source>warning: %1: %2</source>
        <translation>警告：%1：%2</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>the reader</source>
        <translation>该读卡器</translation>
    </message>
    <message>
        <source>%1 line %2</source>
        <translation>%1 第 %2 行</translation>
    </message>
    <message>
        <source>%1 (the reader&apos;s own %2)</source>
        <translation>%1（读卡器自身的 %2）</translation>
    </message>
    <message>
        <source>%1, column %2</source>
        <translation>%1，%2 列</translation>
    </message>
    <message>
        <source>%1 line %2, column %3</source>
        <translation>%1 第 %2 行，%3 列</translation>
    </message>
    <message>
        <source>not a text file (it holds NUL bytes): a plan is CSV text, one reader a line</source>
        <translation>不是文本文件（含有 NUL 字节）：计划应为 CSV 文本，每行一台读卡器</translation>
    </message>
    <message>
        <source>the CSV reader could not start</source>
        <translation>CSV 解析器无法启动</translation>
    </message>
    <message>
        <source>not CSV: a double quote where CSV allows none, or a quoted field never closed (a field with a comma or a quote is written &quot;like &quot;&quot;this&quot;&quot;, one&quot;)</source>
        <translation>不是 CSV：出现了 CSV 不允许的双引号，或有未闭合的引号字段（含逗号或引号的字段应写成 &quot;like &quot;&quot;this&quot;&quot;, one&quot;）</translation>
    </message>
    <message>
        <source>not CSV: %1</source>
        <translation>不是 CSV：%1</translation>
    </message>
    <message>
        <source>no header row (serial or mac, then the fields to set)</source>
        <translation>没有表头行（serial 或 mac，然后是要设置的字段）</translation>
    </message>
    <message>
        <source>not a column; the columns are %1</source>
        <translation>不是列名；可用的列为 %1</translation>
    </message>
    <message>
        <source>named twice</source>
        <translation>重复出现</translation>
    </message>
    <message>
        <source>a plan names each reader by a serial or a mac column</source>
        <translation>计划须用 serial 或 mac 列指定每台读卡器</translation>
    </message>
    <message>
        <source>missing (the row has %1 of %2 fields)</source>
        <translation>缺失（该行只有 %2 个字段中的 %1 个）</translation>
    </message>
    <message>
        <source>%1 fields, the header names %2</source>
        <translation>有 %1 个字段，表头只有 %2 个</translation>
    </message>
    <message>
        <source>name the reader by serial or by mac, not both</source>
        <translation>请用 serial 或 mac 之一指定读卡器，不要同时使用</translation>
    </message>
    <message>
        <source>missing: every row names its reader</source>
        <translation>缺失：每行都须指定其读卡器</translation>
    </message>
    <message>
        <source>names the reader of line %1 again</source>
        <translation>再次指定了第 %1 行的读卡器</translation>
    </message>
    <message>
        <source>no reader in the plan</source>
        <translation>计划中没有读卡器</translation>
    </message>
    <message>
        <source>larger than 16 MiB: not a plan</source>
        <translation>大于 16 MiB：不是计划文件</translation>
    </message>
    <message>
        <source>%1 is the network address of %2: a reader needs a host address</source>
        <translation>%1 是 %2 的网络地址：读卡器需要主机地址</translation>
    </message>
    <message>
        <source>%1 is the broadcast address of %2: a reader needs a host address</source>
        <translation>%1 是 %2 的广播地址：读卡器需要主机地址</translation>
    </message>
    <message>
        <source>%1 leaves another reader at this address and port too</source>
        <translation>%1也使另一台读卡器落在这个地址和端口</translation>
    </message>
    <message>
        <source>held by the reader %1 (device %2), which the plan does not move away</source>
        <translation>已被读卡器 %1（机号 %2）占用，而计划没有把它挪走</translation>
    </message>
    <message>
        <source>%1 gives this device number too (--allow-duplicate-device if meant)</source>
        <translation>%1也使用了这个机号（若是有意为之，请加 --allow-duplicate-device）</translation>
    </message>
    <message>
        <source>Search this address (a reader, or a directed broadcast) instead of broadcasting; repeatable.</source>
        <translation>改为搜索这个地址（一台读卡器，或一个定向广播地址）而不广播；可重复。</translation>
    </message>
    <message>
        <source>Search every host address of this range, one unicast request each, for readers a broadcast cannot reach; repeatable.</source>
        <translation>搜索此网段内的每个主机地址，每个地址发一个单播请求，用于找到广播达不到的读卡器；可重复。</translation>
    </message>
    <message>
        <source>Broadcast as well when --to or --subnet is given.</source>
        <translation>给出 --to 或 --subnet 时同时也广播。</translation>
    </message>
    <message>
        <source>Search requests a second, at most (default 4000).</source>
        <translation>每秒最多发送的搜索请求数（默认 4000）。</translation>
    </message>
    <message>
        <source>How long to collect answers after the last request (default 2).</source>
        <translation>最后一个请求发出后收集应答的时长（默认 2 秒）。</translation>
    </message>
    <message>
        <source>Sweep a range larger than a /16 (65,534 addresses) without refusing it.</source>
        <translation>扫描大于 /16（65,534 个地址）的网段而不拒绝。</translation>
    </message>
    <message>
        <source>--subnet &apos;%1&apos;: a range as A.B.C.D/N, N from 8 to 32</source>
        <translation>--subnet“%1”：网段应写成 A.B.C.D/N，N 为 8 到 32</translation>
    </message>
    <message>
        <source>--subnet %1/%2 is %3 addresses: about %4 at %5 requests a second. Add --yes to sweep it (and --rate to go faster, if the network allows)</source>
        <translation>--subnet %1/%2 共有 %3 个地址：以每秒 %5 个请求计约需 %4。加 --yes 才会扫描它（若网络允许，可用 --rate 加快）</translation>
    </message>
    <message>
        <source>DEVICE</source>
        <translation>设备编号</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>地址</translation>
    </message>
    <message>
        <source>MASK</source>
        <translation>子网掩码</translation>
    </message>
    <message>
        <source>GATEWAY</source>
        <translation>设备网关</translation>
    </message>
    <message>
        <source>SERVER</source>
        <translation>目标服务器</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>SERIAL</source>
        <translation>出厂序号</translation>
    </message>
    <message>
        <source>FLAGS</source>
        <translation>参数标识</translation>
    </message>
    <message>
        <source>FROM</source>
        <translation>来自</translation>
    </message>
    <message>
        <source>asked %1/%2 addresses (%3%), %4 reader(s) found, %5/s, %6 left</source>
        <translation>已询问 %1/%2 个地址（%3%），找到 %4 台读卡器，每秒 %5 个，还剩 %6</translation>
    </message>
    <message>
        <source>interrupted by %1 after %2 of %3 search request(s): %4 reader(s) found</source>
        <translation>被 %1 中断，已发送 %3 个搜索请求中的 %2 个：找到 %4 台读卡器</translation>
    </message>
    <message>
        <source>%1 reader(s) answered %2 search request(s)</source>
        <translation>%1 台读卡器应答了 %2 个搜索请求</translation>
    </message>
    <message>
        <source>The card key, 6 bytes in hex (default FFFFFFFFFFFF).</source>
        <translation>卡密钥，6 个字节的十六进制（默认 FFFFFFFFFFFF）。</translation>
    </message>
    <message>
        <source>Milliseconds to wait for the answer (default 1000).</source>
        <translation>等待应答的毫秒数（默认 1000）。</translation>
    </message>
    <message>
        <source>Resends after a silent timeout (default 2).</source>
        <translation>超时无应答后重发的次数（默认 2）。</translation>
    </message>
    <message>
        <source>rfidctl %1: sends the command to --to and waits for %2,
resending after each silent --timeout up to --retries times.
Exit: 0 done, 1 no answer or the reader refused (its code is printed),
2 bad usage (nothing sent), 3 socket.</source>
        <translation>rfidctl %1：把命令发往 --to 并等待%2，
每次 --timeout 超时无应答后重发，最多 --retries 次。
退出码：0 完成；1 无应答或读卡器拒绝（会打印其结果码）；
2 用法错误（未发送）；3 套接字错误。</translation>
    </message>
    <message>
        <source>a code of no known meaning</source>
        <translation>含义未知的结果码</translation>
    </message>
    <message>
        <source>no answer from %1 after %2 tries</source>
        <translation>尝试 %2 次后 %1 仍无应答</translation>
    </message>
    <message>
        <source>result %1: %2</source>
        <translation>结果 %1：%2</translation>
    </message>
    <message>
        <source>the 48 bytes (C5)</source>
        <translation>那 48 个字节（C5）</translation>
    </message>
    <message>
        <source>the reader&apos;s result (CD)</source>
        <translation>读卡器的结果（CD）</translation>
    </message>
    <message>
        <source>Sector data, 48 bytes in hex (more are sent as given).</source>
        <translation>扇区数据，48 个字节的十六进制（更多的按原样发送）。</translation>
    </message>
    <message>
        <source>key A becomes %1</source>
        <translation>密钥 A 变为 %1</translation>
    </message>
    <message>
        <source>the access bytes stay</source>
        <translation>控制字节不变</translation>
    </message>
    <message>
        <source>the access bytes become %1</source>
        <translation>控制字节变为 %1</translation>
    </message>
    <message>
        <source>key B becomes %1</source>
        <translation>密钥 B 变为 %1</translation>
    </message>
    <message>
        <source>key B stays</source>
        <translation>密钥 B 不变</translation>
    </message>
    <message>
        <source>New sector trailer: key A, access bytes, key B: 16 bytes in hex.</source>
        <translation>新的扇区尾块：密钥 A、控制字节、密钥 B，共 16 个字节的十六进制。</translation>
    </message>
    <message>
        <source>Change the keys without asking: a forgotten key locks the sector for good.</source>
        <translation>不经确认直接修改密钥：忘记密钥会使该扇区永久锁死。</translation>
    </message>
    <message>
        <source>sector key: --key-type %1 --mode %2 cannot be sent: its authentication byte %3 is read by the readers as &quot;%4&quot;. To change %5, open the sector with key A: --key-type A --mode %2 (byte %6).</source>
        <translation>sector key：--key-type %1 --mode %2 无法发送：其认证字节 %3 会被读卡器理解为“%4”。要修改%5，请用密钥 A 打开扇区：--key-type A --mode %2（字节 %6）。</translation>
    </message>
    <message>
        <source>sector key: this can lock the card for good; add --yes to go on</source>
        <translation>sector key：此操作可能使卡永久锁死；加 --yes 以继续</translation>
    </message>
    <message>
        <source>sector key: sends authentication byte %1 to %2: key %3 opens sector %4 of card %5; it changes %6 (%7).</source>
        <translation>sector key：向 %2 发送认证字节 %1：用密钥 %3 打开卡 %5 的扇区 %4；将修改%6（%7）。</translation>
    </message>
    <message>
        <source>Type yes to change the keys: </source>
        <translation>输入 yes 以修改密钥：</translation>
    </message>
    <message>
        <source>nothing sent</source>
        <translation>未发送任何命令</translation>
    </message>
    <message>
        <source>Card numbers only, no sector read (the reader&apos;s No).</source>
        <translation>只上报卡号，不读扇区（即读卡器的“否”）。</translation>
    </message>
    <message>
        <source>no local IPv4 address to bind (--bind ADDR[:PORT])</source>
        <translation>没有可绑定的本机 IPv4 地址（--bind ADDR[:PORT]）</translation>
    </message>
    <message>
        <source>cannot bind %1: %2</source>
        <translation>无法绑定 %1：%2</translation>
    </message>
    <message>
        <source>find readers: broadcast, --to ADDR, or a --subnet sweep</source>
        <translation>查找读卡器：广播、--to ADDR，或 --subnet 扫描</translation>
    </message>
    <message>
        <source>Every reader that hears a broadcast, in a table:</source>
        <translation>听到广播的每台读卡器，列成表：</translation>
    </message>
    <message>
        <source>Sweep a range that a broadcast cannot reach, into a spreadsheet:</source>
        <translation>扫描广播达不到的网段，存为电子表格：</translation>
    </message>
    <message>
        <source>handle reports like the window (acknowledge, reply) and print them</source>
        <translation>像窗口一样处理上报（确认、回复）并打印</translation>
    </message>
    <message>
        <source>Answer card reports as the window does, until two have come:</source>
        <translation>像窗口一样应答刷卡上报，直到收到两条：</translation>
    </message>
    <message>
        <source>Record a session for Wireshark and its full log, until Ctrl-C:</source>
        <translation>为 Wireshark 记录一次会话及其完整日志，直到按 Ctrl-C：</translation>
    </message>
    <message>
        <source>show a text with a beep pattern (5A)</source>
        <translation>显示文字并蜂鸣（5A）</translation>
    </message>
    <message>
        <source>Show a text on one reader and beep:</source>
        <translation>在一台读卡器上显示文字并蜂鸣：</translation>
    </message>
    <message>
        <source>show a text, play the voice prompts, switch the relays (5B)</source>
        <translation>显示文字、播放语音提示、开关继电器（5B）</translation>
    </message>
    <message>
        <source>Greet at one reader and open its door for 3 seconds:</source>
        <translation>在一台读卡器上致欢迎词并开门 3 秒：</translation>
    </message>
    <message>
        <source>show a text and speak a text (5C)</source>
        <translation>显示文字并朗读文字（5C）</translation>
    </message>
    <message>
        <source>Show a text and speak another, a little louder:</source>
        <translation>显示一段文字并朗读另一段，音量稍大：</translation>
    </message>
    <message>
        <source>switch a relay or all of them (78)</source>
        <translation>开关一个或全部继电器（78）</translation>
    </message>
    <message>
        <source>Switch relay 2 of one reader on for one second:</source>
        <translation>打开一台读卡器的 2 号继电器一秒钟：</translation>
    </message>
    <message>
        <source>Switch every relay of every reader off:</source>
        <translation>关闭所有读卡器的所有继电器：</translation>
    </message>
    <message>
        <source>read one sector of a card (3B, answer C5)</source>
        <translation>读取卡的一个扇区（3B，应答 C5）</translation>
    </message>
    <message>
        <source>Read sector 1 of the card on a reader, opened with key A:</source>
        <translation>用密钥 A 打开并读取读卡器上那张卡的扇区 1：</translation>
    </message>
    <message>
        <source>write one sector (3D, answer CD)</source>
        <translation>写入一个扇区（3D，应答 CD）</translation>
    </message>
    <message>
        <source>Write the 48 bytes of a file of hex pairs into sector 1:</source>
        <translation>把一个十六进制文件中的 48 个字节写入扇区 1：</translation>
    </message>
    <message>
        <source>change a sector&apos;s keys and access bytes (3A, answer CD)</source>
        <translation>修改扇区的密钥和控制字节（3A，应答 CD）</translation>
    </message>
    <message>
        <source>Give sector 1 a new key A, keeping its access bytes and key B:</source>
        <translation>给扇区 1 换新的密钥 A，控制字节和密钥 B 保持不变：</translation>
    </message>
    <message>
        <source>set the active read mode (4B)</source>
        <translation>设置主动读卡模式（4B）</translation>
    </message>
    <message>
        <source>Have a reader send sector 1 of every card it reads:</source>
        <translation>让读卡器对每张读到的卡都发送其扇区 1：</translation>
    </message>
    <message>
        <source>Back to card numbers only:</source>
        <translation>恢复为只上报卡号：</translation>
    </message>
    <message>
        <source>show readers&apos; network parameters</source>
        <translation>显示读卡器的网络参数</translation>
    </message>
    <message>
        <source>One reader&apos;s parameters, named by its factory serial, as JSON:</source>
        <translation>以出厂序号指定一台读卡器，以 JSON 输出其参数：</translation>
    </message>
    <message>
        <source>change one reader&apos;s parameters (F9) and confirm them</source>
        <translation>修改一台读卡器的参数（F9）并确认</translation>
    </message>
    <message>
        <source>Move one reader to a new address and make it report to this machine:</source>
        <translation>把一台读卡器改到新地址，并让它向本机上报：</translation>
    </message>
    <message>
        <source>commission many readers and report as found / as left</source>
        <translation>批量调试读卡器，并报告调试前后的状态</translation>
    </message>
    <message>
        <source>Check a plan against the site and show what would be sent:</source>
        <translation>对照现场检查计划，并显示将要发送的内容：</translation>
    </message>
    <message>
        <source>Commission the site, the report kept as CSV:</source>
        <translation>调试整个现场，报告保存为 CSV：</translation>
    </message>
    <message>
        <source>decode datagrams offline into the lines the window shows</source>
        <translation>离线把数据报解析成窗口显示的行</translation>
    </message>
    <message>
        <source>What the window would show for a card report:</source>
        <translation>窗口对一条刷卡上报会显示的内容：</translation>
    </message>
    <message>
        <source>Datagrams from a file, one a line, as JSON lines:</source>
        <translation>从文件读取数据报（每行一个），输出 JSON 行：</translation>
    </message>
    <message>
        <source>Examples:</source>
        <translation>示例：</translation>
    </message>
    <message>
        <source>Commission and test network RFID card readers from the command line, with
the same protocol and network code as the window.</source>
        <translation>在命令行上调试和测试网络 RFID 读卡器，所用的协议和网络代码
与窗口相同。</translation>
    </message>
    <message>
        <source>Binding: like the window, the first local IPv4 address and port 39169;
--bind ADDR[:PORT] chooses (port 0: a free one). Broadcasts go to
255.255.255.255 at the readers&apos; port (--reader-port, default 39169).</source>
        <translation>绑定：与窗口一样，使用第一个本机 IPv4 地址和端口 39169；
--bind ADDR[:PORT] 可另行指定（端口 0：任取空闲端口）。广播发往
255.255.255.255 的读卡器端口（--reader-port，默认 39169）。</translation>
    </message>
    <message>
        <source>Options
  -h, --help      this text (and VERB --help for a verb&apos;s)
  -v, --version   the version</source>
        <translation>选项
  -h, --help      本帮助（各子命令的帮助见 VERB --help）
  -v, --version   版本</translation>
    </message>
    <message>
        <source>Exit codes
  0  success
  1  no answer, or the reader refused (its result is printed)
  2  bad usage: a malformed argument, row or column; nothing was sent
  3  the socket could not be opened or bound</source>
        <translation>退出码
  0  成功
  1  无应答，或读卡器拒绝（会打印其结果）
  2  用法错误：参数、行或列格式不对；未发送任何命令
  3  无法打开或绑定套接字</translation>
    </message>
    <message>
        <source>Output
  Human-readable by default; --json prints JSON lines, --csv CSV where a
  table fits. JSON objects carry &quot;type&quot; and these stable keys:</source>
        <translation>输出
  默认为便于阅读的文字；--json 输出 JSON 行，--csv 在适合表格时输出 CSV。
  JSON 对象带有 &quot;type&quot; 和以下固定的键：</translation>
    </message>
    <message>
        <source>Usage: rfidctl VERB [options]</source>
        <translation>用法：rfidctl 子命令 [选项]</translation>
    </message>
    <message>
        <source>Verbs</source>
        <translation>子命令</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no verb (rfidctl --help lists them)</source>
        <translation>“%1”不是子命令（rfidctl --help 列出了所有子命令）</translation>
    </message>
    <message>
        <source>Usage: rfidctl %1 SUB [options]   (rfidctl %1 SUB --help for each)</source>
        <translation>用法：rfidctl %1 子命令 [选项]   （各子命令见 rfidctl %1 子命令 --help）</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is none of %3</source>
        <translation>%1：“%2”不是 %3 中的任何一个</translation>
    </message>
    <message>
        <source>%1: not decoded: %2</source>
        <translation>%1：无法解析：%2</translation>
    </message>
    <message>
        <source>%1 &apos;%2&apos;: not decoded: %3</source>
        <translation>%1“%2”：无法解析：%3</translation>
    </message>
    <message>
        <source>Empty datagram: a frame needs at least its kind byte</source>
        <translation>空数据报：一个帧至少要有它的类型字节</translation>
    </message>
    <message>
        <source>Not a datagram of kind %1</source>
        <translation>不是 %1 类型的数据报</translation>
    </message>
    <message>
        <source>Unknown kind 0x%1</source>
        <translation>未知类型 0x%1</translation>
    </message>
    <message>
        <source>Datagram too short for its kind: %1 needs at least %2 bytes, the datagram has %3</source>
        <translation>数据报对其类型过短：%1 至少需要 %2 个字节，该数据报只有 %3 个</translation>
    </message>
    <message>
        <source>Decodes datagrams given as hex (one per argument, or one per line of standard
input, each line as it comes) into exactly the lines the window shows for them,
in order, as if they had arrived one after the other (duplicate suppression and
sector transfers included); with --json also the structured record. The hex may
be pasted as it comes: blanks, colons, dashes or commas between the bytes, 0x
before them. A line that is not hex is named with its reason (ok false in JSON)
and decoding goes on. No socket is opened.
Exit: 0 all decoded, 1 a line not hex or a datagram not a frame of its kind,
2 bad usage or binary standard input.</source>
        <translation>把以十六进制给出的数据报（每个参数一个，或标准输入每行一个，随读随解析）
解析成窗口为它们显示的那些行，顺序不变，就像它们先后到达一样（包括重复抑制
和扇区传输）；加 --json 时还输出结构化记录。十六进制可以原样粘贴：字节之间
可有空格、冒号、短横线或逗号，字节前可有 0x。不是十六进制的行会给出原因
（JSON 中 ok 为 false），然后继续解析。不打开任何套接字。
退出码：0 全部已解析；1 有一行不是十六进制，或有数据报不是其类型的帧；
2 用法错误或标准输入是二进制数据。</translation>
    </message>
    <message>
        <source>--%1 &apos;%2&apos;: %3</source>
        <translation>--%1“%2”：%3</translation>
    </message>
    <message>
        <source>%1 row(s): %2 confirmed, %3 differing, %4 not answering, %5 not found, %6 refused%7, %8 warning(s)%9</source>
        <translation>共 %1 行：%2 行已确认，%3 行不一致，%4 行无应答，%5 行未找到，%6 行被拒绝%7，%8 条警告%9</translation>
    </message>
    <message>
        <source>the plan has warnings and --strict: nothing sent</source>
        <translation>计划有警告且给出了 --strict：未发送</translation>
    </message>
    <message>
        <source>the plan has %1 warning(s) and --strict was given; nothing was sent</source>
        <translation>计划有 %1 条警告且给出了 --strict；未发送任何命令</translation>
    </message>
    <message>
        <source>Every value is read whole or refused, never cut short: an address is four
numbers of 0 to 255, a mask 255.0.0.0 to 255.255.255.252 without gaps, a port
1 to 65535, a device number 0 to 65535, a MAC six hex pairs, the flags eight
characters 0 or 1. Before anything is sent, every reader is found by each of
its names (either serial, either MAC) and the whole plan is checked against
the readers the first search finds. It is refused (exit 2, nothing sent, every
fault listed with its line, column and value) when a value is bad, a name fits
two readers or two rows name one reader, an address is the network or
broadcast address of its subnet or its reader&apos;s gateway&apos;s or server&apos;s (or
another reader&apos;s), a reader could not reach its server (its gateway outside
its subnet, or none while the server is elsewhere), the server is the subnet&apos;s
network address, two rows leave readers at one address and port, or a reader
the plan does not move holds a new address. Warnings: a gateway outside the
subnet while the server is inside it, the server at the subnet&apos;s broadcast
address, two readers at one address on two ports, one device number twice
(--allow-duplicate-device silences it). The summary line counts the warnings;
with --strict they stop the plan too (exit 1).
</source>
        <translation>每个值都整体读取，否则拒绝，绝不截断：地址为四个 0 到 255 的数，掩码为
255.0.0.0 到 255.255.255.252 且中间没有空缺，端口为 1 到 65535，机号为 0 到
65535，MAC 为六组十六进制数对，标识为八个 0 或 1 字符。发送任何命令之前，
每台读卡器都按它的每个名称（任一序号、任一 MAC）找到，并将整个计划与第一次
搜索找到的读卡器对照检查。出现以下情况时拒绝执行（退出码 2，不发送任何命令，
逐条列出每处错误及其行、列和值）：某个值有误；一个名称对应两台读卡器，或两行
指定了同一台读卡器；地址是其子网的网络地址或广播地址，或是读卡器自己的网关
或服务器的地址（或另一台读卡器的）；读卡器无法到达其服务器（网关不在其子网
内，或服务器在别处却没有网关）；服务器是子网的网络地址；两行使读卡器落在同一
地址和端口；计划未挪走的读卡器占用了新地址。警告：网关不在子网内而服务器在
子网内；服务器是子网的广播地址；两台读卡器在同一地址的两个端口上；同一机号
用了两次（--allow-duplicate-device 可关闭此警告）。汇总行会统计警告数；加
--strict 时警告同样会阻止执行计划（退出码 1）。
</translation>
    </message>
    <message>
        <source>Exit: 0 confirmed, 1 not found or not confirmed, or warnings with --strict, 2 bad
usage or refused (nothing sent), 3 socket.</source>
        <translation>退出码：0 已确认；1 未找到或未确认，或加 --strict 时有警告；2 用法错误或被
拒绝（未发送）；3 套接字错误。</translation>
    </message>
    <message>
        <source>Exit: 0 all confirmed (a dry run: all would go), 1 any reader not, or warnings
with --strict, 2 bad usage or plan (nothing sent), 3 socket.</source>
        <translation>退出码：0 全部已确认（试运行：全部可以执行）；1 有读卡器未确认，或加 --strict
时有警告；2 用法错误或计划被拒绝（未发送）；3 套接字错误。</translation>
    </message>
    <message>
        <source>Read PLAN.csv in this encoding (UTF-8, GBK, GB18030, UTF-16LE, Big5, ...) instead of finding it out.</source>
        <translation>按此编码读取 PLAN.csv（UTF-8、GBK、GB18030、UTF-16LE、Big5 等），而不是自动判断。</translation>
    </message>
    <message>
        <source>CSV text: UTF-8, UTF-16 with its byte order mark, or GBK as Chinese spreadsheets save it; commas, or semicolons or tabs, between the columns. Header row: serial or mac, then any of device_no, ip, mask, port, gateway, gateway_mac, server, server_mac, flags, and location (free text carried into the report). One reader a row; an empty cell keeps the reader&apos;s value.</source>
        <translation>CSV 文本：UTF-8、带字节顺序标记的 UTF-16，或中文电子表格保存的 GBK；列之间用逗号，或用分号、制表符分隔。表头行：serial 或 mac，然后是 device_no、ip、mask、port、gateway、gateway_mac、server、server_mac、flags 中的任意几项，以及 location（随意填写的位置说明，会带到报告中）。每行一台读卡器；空单元格表示保留读卡器原值。</translation>
    </message>
    <message>
        <source>--encoding &apos;%1&apos;: not an encoding this program knows (UTF-8, GBK, GB18030, UTF-16LE, UTF-16BE, Big5, ...)</source>
        <translation>--encoding“%1”：本程序不认识这种编码（可用 UTF-8、GBK、GB18030、UTF-16LE、UTF-16BE、Big5 等）</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 分 %2 秒</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>no such file</source>
        <translation>没有这个文件</translation>
    </message>
    <message>
        <source>a folder, not a file</source>
        <translation>这是文件夹，不是文件</translation>
    </message>
    <message>
        <source>not allowed to write it</source>
        <translation>没有写入权限</translation>
    </message>
    <message>
        <source>not allowed to read it</source>
        <translation>没有读取权限</translation>
    </message>
    <message>
        <source>no such folder: %1</source>
        <translation>没有这个文件夹：%1</translation>
    </message>
    <message>
        <source>cannot be opened: %1</source>
        <translation>无法打开：%1</translation>
    </message>
    <message>
        <source>binary data, not hex text</source>
        <translation>二进制数据，不是十六进制文本</translation>
    </message>
    <message>
        <source>&apos;%1&apos; (character %2) is not a hex digit: a datagram is hex bytes, with blanks, colons, dashes, commas or 0x between them</source>
        <translation>“%1”（第 %2 个字符）不是十六进制数字：数据报由十六进制字节组成，字节之间可有空格、冒号、短横线、逗号或 0x</translation>
    </message>
    <message>
        <source>&apos;%1&apos; holds no hex digit: a datagram is hex bytes, with blanks, colons, dashes, commas or 0x between them</source>
        <translation>“%1”中没有十六进制数字：数据报由十六进制字节组成，字节之间可有空格、冒号、短横线、逗号或 0x</translation>
    </message>
    <message>
        <source>&apos;%1&apos; has an odd number of hex digits (%2): a byte is two, so one is missing or extra</source>
        <translation>“%1”的十六进制数字个数为奇数（%2 个）：一个字节是两位，所以少了或多了一位</translation>
    </message>
    <message>
        <source>no hex digits: a datagram is at least one byte</source>
        <translation>没有十六进制数字：数据报至少有一个字节</translation>
    </message>
    <message>
        <source>reading datagrams in hex from the terminal, one a line (C1 C0 A8 01 E4 ...); Ctrl-D ends</source>
        <translation>正在从终端读取十六进制数据报，每行一个（C1 C0 A8 01 E4 ...）；按 Ctrl-D 结束</translation>
    </message>
    <message>
        <source>standard input holds binary data (NUL bytes), not hex text: decode reads datagrams as hex, one a line; a capture file is read with tshark -r FILE</source>
        <translation>标准输入是二进制数据（含有 NUL 字节），不是十六进制文本：decode 读取十六进制的数据报，每行一个；抓包文件请用 tshark -r FILE 读取</translation>
    </message>
    <message>
        <source>argument %1</source>
        <translation>第 %1 个参数</translation>
    </message>
    <message>
        <source>longer than %1 MiB: no datagram is</source>
        <translation>超过 %1 MiB：没有这么长的数据报</translation>
    </message>
    <message>
        <source>subnet mask, 255.0.0.0 to 255.255.255.252</source>
        <translation>子网掩码，255.0.0.0 到 255.255.255.252</translation>
    </message>
    <message>
        <source>gateway IPv4 address (0.0.0.0: none)</source>
        <translation>网关 IPv4 地址（0.0.0.0：无网关）</translation>
    </message>
    <message>
        <source>%1 parts where an address has four: four numbers from 0 to 255 joined by dots (192.168.1.31)</source>
        <translation>有 %1 段，而地址只有四段：用点连接的四个 0 到 255 的数（192.168.1.31）</translation>
    </message>
    <message>
        <source>an empty part: an address is four numbers from 0 to 255 joined by dots (192.168.1.31)</source>
        <translation>有一段是空的：地址是用点连接的四个 0 到 255 的数（192.168.1.31）</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a number: an address is four numbers from 0 to 255 joined by dots (192.168.1.31)</source>
        <translation>“%1”不是数：地址是用点连接的四个 0 到 255 的数（192.168.1.31）</translation>
    </message>
    <message>
        <source>%1 is over 255: each of the four numbers of an address is 0 to 255</source>
        <translation>%1 超过 255：地址的四个数都应为 0 到 255</translation>
    </message>
    <message>
        <source>%1 is a multicast address (224.0.0.0 to 239.255.255.255): a reader, its gateway and its server have unicast addresses</source>
        <translation>%1 是组播地址（224.0.0.0 到 239.255.255.255）：读卡器及其网关和服务器用的都是单播地址</translation>
    </message>
    <message>
        <source>%1 is reserved (240.0.0.0 to 255.255.255.255, the broadcast to every network among them): a reader, its gateway and its server have unicast addresses</source>
        <translation>%1 是保留地址（240.0.0.0 到 255.255.255.255，其中包括发往所有网络的广播）：读卡器及其网关和服务器用的都是单播地址</translation>
    </message>
    <message>
        <source>%1 is not a mask: its one bits run unbroken from the left (255.255.255.0, 255.255.0.0, ...)</source>
        <translation>%1 不是掩码：掩码的 1 位从左起连续不断（255.255.255.0、255.255.0.0 等）</translation>
    </message>
    <message>
        <source>0.0.0.0 as a mask makes every address look local, so the reader would never use its gateway: a reader&apos;s mask is 255.0.0.0 (/8) to 255.255.255.252 (/30)</source>
        <translation>用 0.0.0.0 作掩码会使所有地址都像是本地的，读卡器将永远不用它的网关：读卡器的掩码应为 255.0.0.0（/8）到 255.255.255.252（/30）</translation>
    </message>
    <message>
        <source>%1 (/%2) makes far more addresses look local than any site holds: a reader&apos;s mask is 255.0.0.0 (/8) to 255.255.255.252 (/30)</source>
        <translation>%1（/%2）使远超任何现场规模的地址都像是本地的：读卡器的掩码应为 255.0.0.0（/8）到 255.255.255.252（/30）</translation>
    </message>
    <message>
        <source>%1 (/%2) leaves no room for the reader and a gateway in one subnet: a reader&apos;s mask is 255.0.0.0 (/8) to 255.255.255.252 (/30)</source>
        <translation>%1（/%2）在一个子网里容不下读卡器和网关：读卡器的掩码应为 255.0.0.0（/8）到 255.255.255.252（/30）</translation>
    </message>
    <message>
        <source>%1 is in 0.0.0.0/8, which stands for no address: a reader needs an address of its own</source>
        <translation>%1 属于 0.0.0.0/8，表示没有地址：读卡器需要自己的地址</translation>
    </message>
    <message>
        <source>%1 is in 0.0.0.0/8: a gateway is a unicast address, or 0.0.0.0 for none</source>
        <translation>%1 属于 0.0.0.0/8：网关应为单播地址，没有网关时为 0.0.0.0</translation>
    </message>
    <message>
        <source>%1 is no server&apos;s address: the reader&apos;s card reports would go nowhere</source>
        <translation>%1 不是服务器的地址：读卡器的刷卡上报将无处可去</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a number: a port is 1 to 65535</source>
        <translation>“%1”不是数：端口应为 1 到 65535</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a number: a device number is 0 to 65535</source>
        <translation>“%1”不是数：机号应为 0 到 65535</translation>
    </message>
    <message>
        <source>%1 is over 65535: a port is 1 to 65535</source>
        <translation>%1 超过 65535：端口应为 1 到 65535</translation>
    </message>
    <message>
        <source>%1 is over 65535: a device number is 0 to 65535</source>
        <translation>%1 超过 65535：机号应为 0 到 65535</translation>
    </message>
    <message>
        <source>%1 groups where a MAC has six: six hex pairs joined by dashes or colons (00-1A-2B-3C-4D-5E)</source>
        <translation>有 %1 组，而 MAC 只有六组：用短横线或冒号连接的六组十六进制数对（00-1A-2B-3C-4D-5E）</translation>
    </message>
    <message>
        <source>%1 characters where a MAC written without separators has twelve hex digits: six hex pairs, joined by dashes or colons or not (00-1A-2B-3C-4D-5E)</source>
        <translation>有 %1 个字符，而不带分隔符的 MAC 有十二个十六进制数字：六组十六进制数对，可用短横线或冒号连接，也可不连接（00-1A-2B-3C-4D-5E）</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a hex pair: a MAC is six hex pairs joined by dashes or colons (00-1A-2B-3C-4D-5E)</source>
        <translation>“%1”不是十六进制数对：MAC 是用短横线或冒号连接的六组十六进制数对（00-1A-2B-3C-4D-5E）</translation>
    </message>
    <message>
        <source>%1 characters where the flags have eight: eight characters 0 or 1, bit 7 first (00010100)</source>
        <translation>有 %1 个字符，而标识只有八个：八个 0 或 1 字符，bit 7 在前（00010100）</translation>
    </message>
    <message>
        <source>&apos;%1&apos; (character %2) is neither 0 nor 1: the flags are eight characters 0 or 1, bit 7 first (00010100)</source>
        <translation>“%1”（第 %2 个字符）既不是 0 也不是 1：标识是八个 0 或 1 字符，bit 7 在前（00010100）</translation>
    </message>
    <message>
        <source>not a field of the network parameters command</source>
        <translation>不是网络参数命令的字段</translation>
    </message>
    <message>
        <source>a reader is named by serial or by mac</source>
        <translation>读卡器用 serial 或 mac 指定</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a serial: a factory serial is four hex pairs (20-00-05-01), a hardware serial any number of them</source>
        <translation>“%1”不是序号：出厂序号是四组十六进制数对（20-00-05-01），硬件序号的组数不限</translation>
    </message>
    <message>
        <source>semicolons</source>
        <translation>分号</translation>
    </message>
    <message>
        <source>tabs</source>
        <translation>制表符</translation>
    </message>
    <message>
        <source>read as %1 text: it is not UTF-8, and reads cleanly as %1 (--encoding names another)</source>
        <translation>按 %1 文本读取：它不是 UTF-8，而按 %1 读取没有错误（--encoding 可指定其他编码）</translation>
    </message>
    <message>
        <source>read as %1 text</source>
        <translation>按 %1 文本读取</translation>
    </message>
    <message>
        <source>%1: its columns separated by %2</source>
        <translation>%1：各列以%2分隔</translation>
    </message>
    <message>
        <source>%1: %2; its columns separated by %3</source>
        <translation>%1：%2；各列以%3分隔</translation>
    </message>
    <message>
        <source>not %1 text</source>
        <translation>不是 %1 文本</translation>
    </message>
    <message>
        <source>not %1 text, though it starts as UTF-16 does</source>
        <translation>不是 %1 文本，尽管它像 UTF-16 那样开头</translation>
    </message>
    <message>
        <source>UTF-16 text without the byte order mark that names it: save the plan as UTF-8 (a spreadsheet&apos;s &quot;CSV UTF-8&quot;), or name it with --encoding UTF-16LE</source>
        <translation>不带字节顺序标记的 UTF-16 文本：请把计划另存为 UTF-8（电子表格的“CSV UTF-8”），或用 --encoding UTF-16LE 指定</translation>
    </message>
    <message>
        <source>neither UTF-8 nor GBK text: save the plan as UTF-8 (a spreadsheet&apos;s &quot;CSV UTF-8&quot;), or name its encoding with --encoding</source>
        <translation>既不是 UTF-8 也不是 GBK 文本：请把计划另存为 UTF-8（电子表格的“CSV UTF-8”），或用 --encoding 指定其编码</translation>
    </message>
    <message>
        <source>not a text file (it holds control characters): a plan is CSV text, one reader a line</source>
        <translation>不是文本文件（含有控制字符）：计划应为 CSV 文本，每行一台读卡器</translation>
    </message>
    <message>
        <source>a location is one line of text, without line breaks or control characters</source>
        <translation>位置是一行文字，不能有换行或控制字符</translation>
    </message>
    <message>
        <source>names %1 readers (factory serials %2): name one by its factory serial</source>
        <translation>对应 %1 台读卡器（出厂序号 %2）：请用出厂序号指定其中一台</translation>
    </message>
    <message>
        <source>names the reader that %1 names (%2), whose factory serial is %3: one row a reader</source>
        <translation>指定的读卡器与 %1指定的（%2）是同一台，其出厂序号为 %3：每行一台读卡器</translation>
    </message>
    <message>
        <source>the reader %1 (device %2), which the plan does not move</source>
        <translation>读卡器 %1（机号 %2，计划没有挪动它）</translation>
    </message>
    <message>
        <source>%1 is the reader&apos;s gateway too: a reader and its gateway cannot share an address</source>
        <translation>%1 也是该读卡器的网关：读卡器与其网关不能共用一个地址</translation>
    </message>
    <message>
        <source>%1 is the reader&apos;s server too: a reader and its server cannot share an address</source>
        <translation>%1 也是该读卡器的服务器：读卡器与其服务器不能共用一个地址</translation>
    </message>
    <message>
        <source>the gateway %1 is outside the reader&apos;s subnet %2, and so is its server %3: the reader could not reach its server</source>
        <translation>网关 %1 不在读卡器的子网 %2 内，其服务器 %3 也不在：读卡器将无法到达其服务器</translation>
    </message>
    <message>
        <source>the gateway %1 is outside the reader&apos;s subnet %2 (its server %3 is inside it, so the gateway goes unused)</source>
        <translation>网关 %1 不在读卡器的子网 %2 内（其服务器 %3 在子网内，所以用不到网关）</translation>
    </message>
    <message>
        <source>the gateway %1 is the network address of the reader&apos;s subnet %2: no router answers there</source>
        <translation>网关 %1 是读卡器子网 %2 的网络地址：那里没有路由器应答</translation>
    </message>
    <message>
        <source>the gateway %1 is the broadcast address of the reader&apos;s subnet %2: no router answers there</source>
        <translation>网关 %1 是读卡器子网 %2 的广播地址：那里没有路由器应答</translation>
    </message>
    <message>
        <source>no gateway (0.0.0.0), and the server %1 is outside the reader&apos;s subnet %2: the reader could not reach its server</source>
        <translation>没有网关（0.0.0.0），而服务器 %1 不在读卡器的子网 %2 内：读卡器将无法到达其服务器</translation>
    </message>
    <message>
        <source>the server %1 is the network address of the reader&apos;s subnet %2: no host has it, so the card reports would go nowhere</source>
        <translation>服务器 %1 是读卡器子网 %2 的网络地址：没有主机使用它，刷卡上报将无处可去</translation>
    </message>
    <message>
        <source>the server %1 is the broadcast address of the reader&apos;s subnet %2: every host of the subnet would get the card reports</source>
        <translation>服务器 %1 是读卡器子网 %2 的广播地址：子网内的每台主机都会收到刷卡上报</translation>
    </message>
    <message>
        <source>%1 is the gateway of %2: a reader cannot share an address with it</source>
        <translation>%1 是%2的网关：读卡器不能与它共用一个地址</translation>
    </message>
    <message>
        <source>%1 is the server of %2: a reader cannot share an address with it</source>
        <translation>%1 是%2的服务器：读卡器不能与它共用一个地址</translation>
    </message>
    <message>
        <source>the gateway %1 is the address of %2, a reader: a reader is no router</source>
        <translation>网关 %1 是读卡器%2的地址：读卡器不是路由器</translation>
    </message>
    <message>
        <source>the server %1 is the address of %2, a reader: the card reports would go to a reader</source>
        <translation>服务器 %1 是读卡器%2的地址：刷卡上报将发往一台读卡器</translation>
    </message>
    <message>
        <source>%1 leaves another reader at this address, on another port: two devices at one address clash, unless they are one host&apos;s</source>
        <translation>%1也使另一台读卡器落在这个地址（另一个端口）：两台设备共用一个地址会冲突，除非它们在同一台主机上</translation>
    </message>
    <message>
        <source>Searches for readers: the search request (A6) to 255.255.255.255 at --reader-port, or to
each --to address, or to every host address of each --subnet at --rate a second;
then collects the device information reports (F2) for --seconds. Each reader is
printed once, as it answers (a table&apos;s row, a CSV row or a JSON line), and flushed at
once, so a sweep written into a pipe or a file keeps what it found when it is
interrupted. A terminal also shows the progress of a sweep on standard error. Ctrl-C or
SIGTERM ends a sweep early with a summary. A range larger than a /16 needs --yes.
Exit: 0 when a reader answered, 1 when none did, 2 bad usage, 3 socket, 130/143 after
Ctrl-C/SIGTERM.</source>
        <translation>搜索读卡器：把搜索请求（A6）发往 255.255.255.255 的 --reader-port 端口，或发往
每个 --to 地址，或以每秒 --rate 个的速度发往每个 --subnet 网段内的每个主机地址；
然后在 --seconds 秒内收集设备信息上报（F2）。每台读卡器在应答时打印一次（表格
的一行、CSV 的一行或一行 JSON），并立即刷新输出，因此写入管道或文件的扫描在
被中断时也能保留已找到的结果。在终端上还会在标准错误上显示扫描进度。Ctrl-C 或
SIGTERM 可提前结束扫描，并附汇总。大于 /16 的网段需要加 --yes。
退出码：0 有读卡器应答；1 无读卡器应答；2 用法错误；3 套接字错误；
Ctrl-C/SIGTERM 之后为 130/143。</translation>
    </message>
    <message>
        <source>%1  %2  %3: %4</source>
        <translation>%1  %2  %3：%4</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <comment>kind</comment>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>Treat a warning like a fault, but with exit 1: nothing is sent.</source>
        <translation>把警告当作错误处理，但退出码为 1：不发送任何命令。</translation>
    </message>
    <message>
        <source>empty: give a value, or leave the field out to keep the reader&apos;s</source>
        <translation>为空：请给出一个值，或省略该字段以保留读卡器原值</translation>
    </message>
    <message>
        <source>Search request</source>
        <comment>kind</comment>
        <translation>搜索请求</translation>
    </message>
    <message>
        <source>Acknowledgement</source>
        <comment>kind</comment>
        <translation>确认</translation>
    </message>
    <message>
        <source>Network parameters command</source>
        <comment>kind</comment>
        <translation>网络参数命令</translation>
    </message>
    <message>
        <source>Display and beep command</source>
        <comment>kind</comment>
        <translation>显示和蜂鸣命令</translation>
    </message>
    <message>
        <source>Display, voice and relay command</source>
        <comment>kind</comment>
        <translation>显示、语音和继电器命令</translation>
    </message>
    <message>
        <source>Display, TTS and relay command</source>
        <comment>kind</comment>
        <translation>显示、TTS 和继电器命令</translation>
    </message>
    <message>
        <source>Relay command</source>
        <comment>kind</comment>
        <translation>继电器命令</translation>
    </message>
    <message>
        <source>Sector read command</source>
        <comment>kind</comment>
        <translation>读扇区命令</translation>
    </message>
    <message>
        <source>Sector write command</source>
        <comment>kind</comment>
        <translation>写扇区命令</translation>
    </message>
    <message>
        <source>Key change command</source>
        <comment>kind</comment>
        <translation>改密钥命令</translation>
    </message>
    <message>
        <source>Active read mode command</source>
        <comment>kind</comment>
        <translation>主动读卡模式命令</translation>
    </message>
    <message>
        <source>Device information report</source>
        <comment>kind</comment>
        <translation>设备信息上报</translation>
    </message>
    <message>
        <source>Address report</source>
        <comment>kind</comment>
        <translation>地址上报</translation>
    </message>
    <message>
        <source>IC card report</source>
        <comment>kind</comment>
        <translation>IC 卡上报</translation>
    </message>
    <message>
        <source>ID card report</source>
        <comment>kind</comment>
        <translation>ID 卡上报</translation>
    </message>
    <message>
        <source>IC card leave report</source>
        <comment>kind</comment>
        <translation>IC 卡离开上报</translation>
    </message>
    <message>
        <source>ID card leave report</source>
        <comment>kind</comment>
        <translation>ID 卡离开上报</translation>
    </message>
    <message>
        <source>Sector data report</source>
        <comment>kind</comment>
        <translation>扇区数据上报</translation>
    </message>
    <message>
        <source>Sector read reply</source>
        <comment>kind</comment>
        <translation>读扇区应答</translation>
    </message>
    <message>
        <source>Sector write reply</source>
        <comment>kind</comment>
        <translation>写扇区应答</translation>
    </message>
    <message>
        <source>Bytes after the end of the frame: %1 takes only %2 of the datagram&apos;s %3 bytes</source>
        <translation>帧结束后还有字节：%1 只占数据报 %3 个字节中的 %2 个</translation>
    </message>
    <message>
        <source>Command guard missing: %1 must end in %2</source>
        <translation>缺少命令校验：%1 应以 %2 结尾</translation>
    </message>
    <message>
        <source>Unknown form of its kind: the byte that chooses the form of %1 names none</source>
        <translation>未知的格式：选择 %1 格式的字节不是任何一种格式</translation>
    </message>
    <message>
        <source>watch a site: readers up or down, drift from a plan, reports; Prometheus metrics</source>
        <translation>监视现场：读卡器在线或离线、与计划的偏离、上报；Prometheus 指标</translation>
    </message>
    <message>
        <source>A live table of every reader that answers a broadcast, every 5 seconds:</source>
        <translation>每 5 秒更新的实时表格，列出所有应答广播的读卡器：</translation>
    </message>
    <message>
        <source>Watch a commissioned site against its plan, be its server, and serve Prometheus:</source>
        <translation>对照计划监视已调试的现场，同时充当服务器，并向 Prometheus 提供指标：</translation>
    </message>
    <message>
        <source>Events as JSON lines for another system, a range a broadcast cannot reach:</source>
        <translation>为其他系统输出 JSON 行事件，监视广播到不了的网段：</translation>
    </message>
    <message>
        <source>--metrics %1: not an IPv4 address and port</source>
        <translation>--metrics %1：不是 IPv4 地址和端口</translation>
    </message>
    <message>
        <source>--metrics %1: cannot listen there: %2</source>
        <translation>--metrics %1：无法在此监听：%2</translation>
    </message>
    <message>
        <source>--metrics %1: the HTTP server did not start</source>
        <translation>--metrics %1：HTTP 服务器未能启动</translation>
    </message>
    <message>
        <source>never</source>
        <translation>从未</translation>
    </message>
    <message>
        <source>now</source>
        <translation>刚才</translation>
    </message>
    <message>
        <source>up</source>
        <translation>在线</translation>
    </message>
    <message>
        <source>DOWN</source>
        <translation>离线</translation>
    </message>
    <message>
        <source>drifted: %1</source>
        <translation>偏离：%1</translation>
    </message>
    <message>
        <source>in no plan</source>
        <translation>不在计划中</translation>
    </message>
    <message>
        <source>never answered</source>
        <translation>从未应答</translation>
    </message>
    <message>
        <source>repeating</source>
        <translation>在重发</translation>
    </message>
    <message>
        <source>round %1 every %2 s, %3 requests/s; %4</source>
        <translation>第 %1 轮，每 %2 秒一轮，每秒 %3 个请求；%4</translation>
    </message>
    <message>
        <source>; metrics %1</source>
        <translation>；指标 %1</translation>
    </message>
    <message>
        <source>%1 reader(s): %2 up, %3 down</source>
        <translation>%1 台读卡器：%2 台在线，%3 台离线</translation>
    </message>
    <message>
        <source>, %1 drifted, %2 in no plan</source>
        <translation>，%1 台偏离，%2 台不在计划中</translation>
    </message>
    <message>
        <source>; %1 card report(s)</source>
        <translation>；%1 条刷卡上报</translation>
    </message>
    <message>
        <source>   (* changed in the last minute; q quits)</source>
        <translation>   （* 表示最近一分钟内有变化；按 q 退出）</translation>
    </message>
    <message>
        <source>LOCATION</source>
        <translation>位置</translation>
    </message>
    <message>
        <source>STATE</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>SINCE</source>
        <translation>持续</translation>
    </message>
    <message>
        <source>RTT</source>
        <translation>往返</translation>
    </message>
    <message>
        <source>LAST SEEN</source>
        <translation>最后应答</translation>
    </message>
    <message>
        <source>REPORTS/MIN</source>
        <translation>上报/分</translation>
    </message>
    <message>
        <source>REPEATS</source>
        <translation>重发</translation>
    </message>
    <message>
        <source>NOTE</source>
        <translation>备注</translation>
    </message>
    <message>
        <source>broadcast</source>
        <translation>广播</translation>
    </message>
    <message>
        <source>%1 address(es)</source>
        <translation>%1 个地址</translation>
    </message>
    <message>
        <source>plan %1</source>
        <translation>计划 %1</translation>
    </message>
    <message>
        <source>Seconds between rounds (default 5).</source>
        <translation>两轮之间的秒数（默认 5）。</translation>
    </message>
    <message>
        <source>The site&apos;s plan (the CSV of netparams apply, with an optional location column): drift and unexpected readers.</source>
        <translation>现场的计划（netparams apply 所用的 CSV，可另加 location 列）：据此找出偏离和计划外的读卡器。</translation>
    </message>
    <message>
        <source>Be the readers&apos; server too: handle their reports as rfidctl listen does and count them (binds --bind, port 39169 by default).</source>
        <translation>同时充当读卡器的服务器：像 rfidctl listen 一样处理上报并计数（绑定 --bind，默认端口 39169）。</translation>
    </message>
    <message>
        <source>With --listen: no automatic reply to a card read.</source>
        <translation>与 --listen 同用：不自动回复刷卡上报。</translation>
    </message>
    <message>
        <source>With --listen: acknowledge nothing and reply nothing (a passive count: readers repeat their reports).</source>
        <translation>与 --listen 同用：不确认也不回复（只计数：读卡器会重发上报）。</translation>
    </message>
    <message>
        <source>Serve Prometheus metrics at http://ADDR:PORT/metrics (port 0: a free one).</source>
        <translation>在 http://ADDR:PORT/metrics 提供 Prometheus 指标（端口 0：任取空闲端口）。</translation>
    </message>
    <message>
        <source>Search requests a second, at most (default 500).</source>
        <translation>每秒最多发送的搜索请求数（默认 500）。</translation>
    </message>
    <message>
        <source>--subnet &apos;%1&apos;: a range as A.B.C.D/N, N from 16 to 32</source>
        <translation>--subnet“%1”：网段应写成 A.B.C.D/N，N 为 16 到 32</translation>
    </message>
    <message>
        <source>--no-reply and --no-ack go with --listen</source>
        <translation>--no-reply 和 --no-ack 须与 --listen 同用</translation>
    </message>
    <message>
        <source>--metrics &apos;%1&apos;: ADDR:PORT, e.g. 127.0.0.1:9469 or 0.0.0.0:9469</source>
        <translation>--metrics“%1”：应为 ADDR:PORT，例如 127.0.0.1:9469 或 0.0.0.0:9469</translation>
    </message>
    <message>
        <source>warning: </source>
        <translation>警告：</translation>
    </message>
    <message>
        <source>the plan was refused; nothing was sent</source>
        <translation>计划被拒绝；未发送任何请求</translation>
    </message>
    <message>
        <source>%1: the plan names no reader</source>
        <translation>%1：计划中没有读卡器</translation>
    </message>
    <message>
        <source>watched %1 reader(s) for %2 in %3 round(s), %4 search request(s): %5 up, %6 down</source>
        <translation>监视了 %1 台读卡器，历时 %2，共 %3 轮、%4 个搜索请求：%5 台在线，%6 台离线</translation>
    </message>
    <message>
        <source>this terminal (TERM=%1) cannot show the table: JSON lines instead</source>
        <translation>此终端（TERM=%1）无法显示表格：改为输出 JSON 行</translation>
    </message>
    <message>
        <source>  reader      (search, netparams get) device_no, ip, mask, port, gateway,
              gateway_mac, server, server_mac, flags (8 characters 0/1, bit7
              first), flags_value, factory_serial, mac, hardware_serial,
              hc_mac, from, time
  report      (listen, decode) time (listen only), from, size, hex, kind,
              kind_name, fate (dispatched | repeat | shown), ok, error (when
              it is too short for its kind or of no kind), lines (the
              window&apos;s lines); F2: reader {as above}; F3: address;
              C1 D1 CF DF: device_no, packet, card (8 hex digits as
              received), card_decimal (the window&apos;s decimal),
              hardware_serial, card_read; C5: device_no, sector, result,
              data; CD: device_no, command, result; C3: transfer_complete,
              data; (decode, a line or argument that is not hex) line or
              argument, ok false, error, input (unless binary)
  sent        (command verbs) time, to, kind, hex, line
  result      (sector) time, command, ok, from, device_no, line, result,
              result_hex, result_meaning, sector, data (sector key: auth,
              opens_with, changes); or time, command, ok false, to and error
  plan        (netparams apply) source, encoding, encoding_guessed,
              separator, rows
  fault       (netparams set/apply) where, value, why, warning
  commission  (netparams set/apply) time, row (the plan&apos;s line), reader,
              location, verdict (confirmed | differs | no answer | not
              found | refused | not sent | dry run), detail, frame, sent_to,
              as_found {reader}, as_left {reader}
  summary     (listen) time, seconds, datagrams, reports, repeats, failed,
              unprinted; (netparams set/apply) rows, confirmed, differing,
              not_answering, not_found, refused, not_sent, dry_run, faults,
              warnings; (search, after Ctrl-C or SIGTERM) interrupted,
              readers, requests_sent, requests; (watch) time, ended_by,
              seconds, rounds, requests_sent, readers, up, down, drifted,
              unexpected, reports, repeats
  watch       (watch, first) time, probing, interval_seconds, rate,
              probing_from, listening, metrics
  event       (watch) event (up | down | back | unexpected | changed |
              drifted | drift_cleared), time, reader {serial,
              hardware_serial, device_no, address, from, location,
              plan_line, plan_id}, rtt_seconds, fields [{field, before, now}
              or {field, planned, found}]
  Numbers are JSON numbers; times are ISO 8601 with the local offset.
  Machine output is the same in every language: the keys, the verbs and
  the options, and the words in the values, stay English.</source>
        <translation>  reader      （search、netparams get）device_no、ip、mask、port、gateway、
              gateway_mac、server、server_mac、flags（8 个 0/1 字符，bit7
              在前）、flags_value、factory_serial、mac、hardware_serial、
              hc_mac、from、time
  report      （listen、decode）time（仅 listen）、from、size、hex、kind、
              kind_name、fate（dispatched | repeat | shown）、ok、error（数据报
              对其类型过短或不属于任何类型时）、lines（窗口的各行）；
              F2：reader {同上}；F3：address；C1 D1 CF DF：device_no、
              packet、card（收到的 8 位十六进制数字）、card_decimal（窗口的
              十进制卡号）、hardware_serial、card_read；C5：device_no、
              sector、result、data；CD：device_no、command、result；C3：
              transfer_complete、data；（decode，不是十六进制的行或参数）line
              或 argument、ok 为 false、error、input（二进制数据时没有）
  sent        （各命令子命令）time、to、kind、hex、line
  result      （sector）time、command、ok、from、device_no、line、result、
              result_hex、result_meaning、sector、data（sector key 另有 auth、
              opens_with、changes）；或 time、command、ok 为 false、to 与 error
  plan        （netparams apply）source、encoding、encoding_guessed、
              separator、rows
  fault       （netparams set/apply）where、value、why、warning
  commission  （netparams set/apply）time、row（计划中的行号）、reader、
              location、verdict（confirmed | differs | no answer | not
              found | refused | not sent | dry run）、detail、frame、sent_to、
              as_found {reader}、as_left {reader}
  summary     （listen）time、seconds、datagrams、reports、repeats、failed、
              unprinted；（netparams set/apply）rows、confirmed、differing、
              not_answering、not_found、refused、not_sent、dry_run、faults、
              warnings；（search 在 Ctrl-C 或 SIGTERM 之后）interrupted、
              readers、requests_sent、requests；（watch）time、ended_by、
              seconds、rounds、requests_sent、readers、up、down、drifted、
              unexpected、reports、repeats
  watch       （watch，第一行）time、probing、interval_seconds、rate、
              probing_from、listening、metrics
  event       （watch）event（up | down | back | unexpected | changed |
              drifted | drift_cleared）、time、reader {serial、
              hardware_serial、device_no、address、from、location、
              plan_line、plan_id}、rtt_seconds、fields [{field、before、now}
              或 {field、planned、found}]
  数字为 JSON 数字；时间为带本地时差的 ISO 8601。
  机器输出在任何语言下都相同：键、子命令、选项以及值中的词语
  都保持英文。</translation>
    </message>
    <message>
        <source>Beep pattern of the automatic reply, 0 to 11 (default %1).</source>
        <translation>自动回复的蜂鸣方式，0 到 11（默认 %1）。</translation>
    </message>
    <message>
        <source>Display delay of the automatic reply, 0 to 255 (default %1).</source>
        <translation>自动回复的显示延时，0 到 255（默认 %1）。</translation>
    </message>
    <message>
        <source>Beep pattern 0 to 11 (default %1).</source>
        <translation>蜂鸣方式 0 到 11（默认 %1）。</translation>
    </message>
    <message>
        <source>Display delay 0 to 255 (default %1).</source>
        <translation>显示延时 0 到 255（默认 %1）。</translation>
    </message>
    <message>
        <source>Relay delay 0 to 65535 (default %1).</source>
        <translation>继电器延时 0 到 65535（默认 %1）。</translation>
    </message>
    <message>
        <source>Voice volume 0 to 25, sent capped at 16 (default %1).</source>
        <translation>语音音量 0 到 25，发送时最大为 16（默认 %1）。</translation>
    </message>
    <message>
        <source>Relay 1 to 8, or 0 for all (default %1).</source>
        <translation>继电器 1 到 8，0 表示全部（默认 %1）。</translation>
    </message>
    <message>
        <source>Device number, 0 to 65535 (default %1).</source>
        <translation>机号，0 到 65535（默认 %1）。</translation>
    </message>
    <message>
        <source>Card number in hex (default %1: the card on the reader).</source>
        <translation>十六进制卡号（默认 %1：读卡器上的那张卡）。</translation>
    </message>
    <message>
        <source>Sector 0 to 15 (default %1).</source>
        <translation>扇区 0 到 15（默认 %1）。</translation>
    </message>
    <message>
        <source>Authenticate with key A or B (default %1).</source>
        <translation>用密钥 A 或 B 认证（默认 %1）。</translation>
    </message>
    <message>
        <source>0 new key A only, 1 key A and access bytes, 2 keys A and B and access bytes (default %1). With --key-type B only mode 0 can be sent: the command&apos;s one byte cannot say more.</source>
        <translation>0 只改密钥 A，1 改密钥 A 和控制字节，2 改密钥 A、B 和控制字节（默认 %1）。用 --key-type B 时只能发送方式 0：命令的那一个字节表达不了更多。</translation>
    </message>
    <message>
        <source>Watches a site: every --interval it probes the readers (a search request to the
broadcast address, to each --to address and planned address, and to the host
addresses of each --subnet, never more than --rate a second; a range larger than a
round&apos;s share is swept over several rounds, and a tenth of each round at least goes
to it however many readers are known). A reader is up when it answered the
last round. With --plan, a reader whose parameters differ from its row is drifted,
field by field, and one in no row is unexpected. With --listen it is also the
readers&apos; server, as rfidctl listen: it acknowledges and answers their reports, and
counts them by reader and kind, and their repeats (a repeat: an acknowledgement
was lost).
At a terminal it shows a table like top, the readers in trouble first (q quits);
otherwise, or with --json, it prints JSON lines of events (up, down, back,
unexpected, changed, drifted, drift_cleared). --metrics serves Prometheus&apos;s text
format at http://ADDR:PORT/metrics. It ends on Ctrl-C, SIGTERM, q or after
--seconds, with a summary. The watch keeps at most 100,000 readers; what it keeps
of each is bounded, whatever the time.
Exit: 0, 2 bad usage (nothing was sent), 3 socket or metrics address.</source>
        <translation>监视现场：每隔 --interval 探测一次读卡器（向广播地址、每个 --to 地址和计划中的
地址、每个 --subnet 的主机地址发送搜索请求，每秒不超过 --rate 个；比一轮份额大
的网段分几轮扫完，不论已知读卡器有多少，每轮至少十分之一的请求留给网段）。上一轮
有应答的读卡器为在线。使用 --plan 时，参数与计划不符的读卡器标为偏离，逐个字段
列出；不在计划中的标为计划外。使用 --listen 时，它同时充当读卡器的服务器，与
rfidctl listen 相同：确认并回复上报，按读卡器和类型计数，另计重发（重发说明确认
丢失了）。
在终端上像 top 一样显示表格，有问题的读卡器在前（按 q 退出）；否则或使用 --json
时输出事件的 JSON 行（up、down、back、unexpected、changed、drifted、
drift_cleared）。--metrics 在 http://ADDR:PORT/metrics 提供 Prometheus 文本格式。
按 Ctrl-C、收到 SIGTERM、按 q 或过了 --seconds 秒时结束，并给出汇总。监视最多保留
100,000 台读卡器；每台所占的内存有上限，不随时间增长。
退出码：0；2 用法错误（未发送任何请求）；3 套接字或指标地址错误。</translation>
    </message>
    <message>
        <source>the ranges hold %1 addresses, a round at --rate %2 asks %3 of them: each address is asked every %4 rounds</source>
        <translation>这些网段共 %1 个地址，按 --rate %2 每轮询问其中 %3 个：每个地址每 %4 轮询问一次</translation>
    </message>
    <message>
        <source>, and every %1 rounds at most once the readers found fill the rest of the rounds</source>
        <translation>；找到的读卡器占满每轮其余的请求后，最多每 %1 轮询问一次</translation>
    </message>
    <message>
        <source>a round asks %1 addresses, more than the %2 that --rate %3 allows in --interval %4 s (the readers found, --to and the plan&apos;s addresses are asked every round, and a tenth of a round at least goes to --subnet): a round takes about %5 instead; a larger --rate or --interval keeps to it</source>
        <translation>每轮要询问 %1 个地址，超过了 --rate %3 在 --interval %4 秒内允许的 %2 个（找到的读卡器、--to 和计划中的地址每轮都要询问，每轮至少十分之一的请求留给 --subnet）：每轮约需 %5；调大 --rate 或 --interval 可保持间隔</translation>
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
</TS>
