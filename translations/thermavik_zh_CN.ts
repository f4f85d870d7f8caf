<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>HistoryWindow</name>
    <message>
        <source>°C</source>
        <translation>℃</translation>
    </message>
    <message>
        <source>%1   min %2   mean %3   max %4 °C</source>
        <translation>%1   最低 %2   平均 %3   最高 %4 ℃</translation>
    </message>
    <message>
        <source>%1   no reading</source>
        <translation>%1   无读数</translation>
    </message>
    <message>
        <source>no data (adapter pulled)</source>
        <translation>无数据（适配器已拔出）</translation>
    </message>
    <message>
        <source>no data (silent)</source>
        <translation>无数据（无信号）</translation>
    </message>
    <message>
        <source>no data (link fault)</source>
        <translation>无数据（通信故障）</translation>
    </message>
    <message>
        <source>   alarm</source>
        <translation>   报警</translation>
    </message>
    <message>
        <source>   link fault</source>
        <translation>   通信故障</translation>
    </message>
    <message>
        <source>Temperature history</source>
        <translation>温度历史</translation>
    </message>
    <message>
        <source>&amp;Follow</source>
        <translation>跟随(&amp;F)</translation>
    </message>
    <message>
        <source>Keep the newest reading at the right edge (F)</source>
        <translation>使最新读数保持在右边缘 (F)</translation>
    </message>
    <message>
        <source>&amp;All</source>
        <translation>全部(&amp;A)</translation>
    </message>
    <message>
        <source>Show everything kept (Home)</source>
        <translation>显示全部记录 (Home)</translation>
    </message>
    <message>
        <source>Save &amp;PNG...</source>
        <translation>保存 &amp;PNG...</translation>
    </message>
    <message>
        <source>Save the chart as shown (Ctrl+S)</source>
        <translation>按所示保存图表 (Ctrl+S)</translation>
    </message>
    <message>
        <source>Save &amp;CSV...</source>
        <translation>保存 &amp;CSV...</translation>
    </message>
    <message>
        <source>Save the seconds shown: time, min, mean, max, alarm, link (Ctrl+E)</source>
        <translation>保存所示各秒：时间、最低、平均、最高、报警、通信 (Ctrl+E)</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>PNG 图像 (*.png)</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV 文件 (*.csv)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation>已保存 %1</translation>
    </message>
</context>
<context>
    <name>Notices</name>
    <message>
        <source>High temperature alarm</source>
        <translation>高温报警</translation>
    </message>
    <message>
        <source>%1 ℃, at or above the upper limit of %2 ℃</source>
        <translation>%1 ℃，达到或高于上限温度 %2 ℃</translation>
    </message>
    <message>
        <source>Low temperature alarm</source>
        <translation>低温报警</translation>
    </message>
    <message>
        <source>%1 ℃, at or below the lower limit of %2 ℃</source>
        <translation>%1 ℃，达到或低于下限温度 %2 ℃</translation>
    </message>
    <message>
        <source>Sensor error</source>
        <translation>温度传感器错误</translation>
    </message>
    <message>
        <source>The board on %1 reports an error of its temperature sensor</source>
        <translation>%1 上的采集板报告温度传感器出错</translation>
    </message>
    <message>
        <source>Temperature normal again</source>
        <translation>温度恢复正常</translation>
    </message>
    <message>
        <source>%1 ℃, between the limits of %2 ℃ and %3 ℃</source>
        <translation>%1 ℃，在下限温度 %2 ℃ 与上限温度 %3 ℃ 之间</translation>
    </message>
    <message>
        <source>Link broken</source>
        <translation>通信中断</translation>
    </message>
    <message>
        <source>No data from the board on %1 for 4 seconds</source>
        <translation>%1 已有 4 秒接收不到监控数据</translation>
    </message>
    <message>
        <source>Communication error</source>
        <translation>通信出错</translation>
    </message>
    <message>
        <source>The data on %1 keeps missing the frame marker</source>
        <translation>%1 接收数据流出错：一再找不到帧标志</translation>
    </message>
    <message>
        <source>The frames on %1 keep failing their checksums</source>
        <translation>%1 监控实时数据出错：帧校验一再失败</translation>
    </message>
    <message>
        <source>No port is open</source>
        <translation>没有打开的通信端口</translation>
    </message>
    <message>
        <source>%1 is not open</source>
        <translation>%1 未打开</translation>
    </message>
    <message>
        <source>Link restored</source>
        <translation>通信恢复</translation>
    </message>
    <message>
        <source>The board&apos;s data arrives on %1 again</source>
        <translation>%1 重新收到监控数据</translation>
    </message>
</context>
<context>
    <name>PortMenu</name>
    <message>
        <source>set by %1</source>
        <translation>由 %1 设定</translation>
    </message>
    <message>
        <source>set in ports.conf</source>
        <translation>在 ports.conf 中设定</translation>
    </message>
    <message>
        <source>the default</source>
        <translation>默认</translation>
    </message>
    <message>
        <source>present</source>
        <translation>存在</translation>
    </message>
    <message>
        <source>not present</source>
        <translation>不存在</translation>
    </message>
    <message>
        <source>, </source>
        <translation>，</translation>
    </message>
    <message>
        <source>made by %1</source>
        <translation>制造商 %1</translation>
    </message>
    <message>
        <source>serial number %1</source>
        <translation>序列号 %1</translation>
    </message>
    <message>
        <source>COM%1 opens %2 (%3)</source>
        <translation>COM%1 打开 %2（%3）</translation>
    </message>
    <message>
        <source>COM%1 (%2)</source>
        <translation>COM%1（%2）</translation>
    </message>
    <message>
        <source>COM%1: %2 (%3)</source>
        <translation>COM%1：%2（%3）</translation>
    </message>
    <message>
        <source>present as %1</source>
        <translation>存在，即 %1</translation>
    </message>
    <message>
        <source>: %1</source>
        <translation>：%1</translation>
    </message>
    <message>
        <source>Use a device for COM%1…</source>
        <translation>为 COM%1 选用设备…</translation>
    </message>
    <message>
        <source>No serial devices found</source>
        <translation>未找到串口设备</translation>
    </message>
    <message>
        <source>Back to the default</source>
        <translation>恢复默认</translation>
    </message>
</context>
<context>
    <name>MonitorMenu</name>
    <message>
        <source>History…</source>
        <translation>历史记录…</translation>
    </message>
    <message>
        <source>Open a record…</source>
        <translation>打开记录…</translation>
    </message>
    <message>
        <source>Record to a file…</source>
        <translation>记录到文件…</translation>
    </message>
    <message>
        <source>Stop recording to %1</source>
        <translation>停止记录到 %1</translation>
    </message>
    <message>
        <source>Limits…</source>
        <translation>温度上下限…</translation>
    </message>
    <message>
        <source>Notices</source>
        <translation>桌面通知</translation>
    </message>
    <message>
        <source>Show the log…</source>
        <translation>查看日志…</translation>
    </message>
    <message>
        <source>About Thermavik…</source>
        <translation>关于 Thermavik…</translation>
    </message>
    <message>
        <source>Record to a file</source>
        <translation>记录到文件</translation>
    </message>
    <message>
        <source>Open a record</source>
        <translation>打开记录</translation>
    </message>
    <message>
        <source>Limits</source>
        <translation>温度上下限</translation>
    </message>
    <message>
        <source>Show the log</source>
        <translation>查看日志</translation>
    </message>
    <message>
        <source>Nothing has been logged yet; the log will be %1.</source>
        <translation>尚无日志；日志文件将为 %1。</translation>
    </message>
    <message>
        <source>No program here opens text files; the log is %1.</source>
        <translation>本机没有打开文本文件的程序；日志文件为 %1。</translation>
    </message>
    <message>
        <source>CSV records (*.csv);;All files (*)</source>
        <translation>CSV 记录 (*.csv);;所有文件 (*)</translation>
    </message>
    <message>
        <source>About Thermavik</source>
        <translation>关于 Thermavik</translation>
    </message>
    <message>
        <source>COMn opens the system's port of that name (\\.\COMn).</source>
        <translation>COMn 打开系统中同名的串口 (\\.\COMn)。</translation>
    </message>
    <message>
        <source>COM numbers: %1</source>
        <translation>COM 编号：%1</translation>
    </message>
    <message>
        <source>Thermavik %1
Temperature monitor for the acquisition board.

%2
Settings folder: %3
Settings file: %4
Log: %5</source>
        <translation>Thermavik %1
采集板温度监测程序。

%2
设置文件夹：%3
设置文件：%4
日志：%5</translation>
    </message>
</context>
<context>
    <name>LimitsDialog</name>
    <message>
        <source>Limits</source>
        <translation>温度上下限</translation>
    </message>
    <message>
        <source>Upper limit:</source>
        <translation>上限温度：</translation>
    </message>
    <message>
        <source>Lower limit:</source>
        <translation>下限温度：</translation>
    </message>
    <message>
        <source>Hysteresis:</source>
        <translation>回差：</translation>
    </message>
    <message>
        <source>The limits apply at once; the hysteresis from the next start. Options given on the command line still win at a start.</source>
        <translation>上下限立即生效；回差在下次启动时生效。启动时命令行给出的选项仍然优先。</translation>
    </message>
</context>
<context>
    <name>Wall</name>
    <message>
        <source>offline</source>
        <translation>离线</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>正常</translation>
    </message>
    <message>
        <source>timeout</source>
        <translation>超时</translation>
    </message>
    <message>
        <source>sync</source>
        <translation>同步错误</translation>
    </message>
    <message>
        <source>checksum</source>
        <translation>校验错误</translation>
    </message>
    <message>
        <source>closed</source>
        <translation>端口关闭</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 分钟</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 小时</translation>
    </message>
    <message>
        <source>sensor error</source>
        <translation>传感器故障</translation>
    </message>
    <message>
        <source> °C</source>
        <translation> ℃</translation>
    </message>
    <message>
        <source>port %1</source>
        <translation>端口 %1</translation>
    </message>
    <message>
        <source>%1 frames a second</source>
        <translation>每秒 %1 帧</translation>
    </message>
    <message>
        <source>%1 checksum errors a minute</source>
        <translation>每分钟 %1 次校验错误</translation>
    </message>
    <message>
        <source>%1 sync errors a minute</source>
        <translation>每分钟 %1 次同步错误</translation>
    </message>
    <message>
        <source>%1 s since the last reading</source>
        <translation>距上次读数 %1 秒</translation>
    </message>
    <message>
        <source>the link is degrading</source>
        <translation>链路正在变差</translation>
    </message>
    <message>
        <source>No board has published yet.</source>
        <translation>还没有实验板发布数据。</translation>
    </message>
    <message>
        <source>No board matches the filter.</source>
        <translation>没有实验板符合筛选条件。</translation>
    </message>
    <message>
        <source>Thermavik wall</source>
        <translation>Thermavik 总览</translation>
    </message>
    <message>
        <source>Filter by name or ID</source>
        <translation>按名称或 ID 筛选</translation>
    </message>
    <message>
        <source>connecting</source>
        <translation>正在连接</translation>
    </message>
    <message>
        <source>connected</source>
        <translation>已连接</translation>
    </message>
    <message>
        <source>this monitor&apos;s boards</source>
        <translation>本机监视的实验板</translation>
    </message>
    <message>
        <source>monitoring</source>
        <translation>监视中</translation>
    </message>
    <message numerus="yes">
        <source>%n board(s)</source>
        <translation>
            <numerusform>%n 块实验板</numerusform>
        </translation>
    </message>
</context>
</TS>
