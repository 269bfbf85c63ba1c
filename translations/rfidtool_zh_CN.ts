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
        <translation>“%1”后面缺少值。</translation>
    </message>
    <message>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>“%1”后面有多余的值。</translation>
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
        <translation>无法把抓包写入 %1（%2）；不写抓包继续运行</translation>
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
    <name>rfidtool</name>
    <message>
        <source>Displays this help.</source>
        <translation>显示本帮助。</translation>
    </message>
    <message>
        <source>Displays version information.</source>
        <translation>显示版本信息。</translation>
    </message>
    <message>
        <source>every line of the message log</source>
        <translation>消息日志的每一行</translation>
    </message>
    <message>
        <source>Test and commissioning tool for network RFID card readers (UDP port 39169).
Without options nothing is written anywhere. Files are written in the
background and flushed every fraction of a second; a file that cannot be
written is reported on standard error and the program goes on without it.</source>
        <translation>网络 RFID 读卡器的测试和调试工具（UDP 端口 39169）。
不加选项时不写任何文件。文件在后台写入，每隔几分之一秒刷新一次；无法写入的
文件会在标准错误上报告，程序不写该文件继续运行。</translation>
    </message>
    <message>
        <source>rfidtool: the window cannot be shown: %1. Start it in a desktop session (or over ssh -X); rfidctl does the same work without a window.</source>
        <translation>rfidtool：无法显示窗口：%1。请在桌面会话中（或通过 ssh -X）启动它；rfidctl 不用窗口也能完成同样的工作。</translation>
    </message>
    <message>
        <source>rfidtool: no display to show the window on (%1 is not set). Start it in a desktop session (or over ssh -X); rfidctl does the same work without a window.</source>
        <translation>rfidtool：没有可显示窗口的显示器（未设置 %1）。请在桌面会话中（或通过 ssh -X）启动它；rfidctl 不用窗口也能完成同样的工作。</translation>
    </message>
</context>
</TS>
