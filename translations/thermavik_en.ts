<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>HistoryWindow</name>
    <message>
        <source>°C</source>
        <translation>°C</translation>
    </message>
    <message>
        <source>%1   min %2   mean %3   max %4 °C</source>
        <translation>%1   min %2   mean %3   max %4 °C</translation>
    </message>
    <message>
        <source>%1   no reading</source>
        <translation>%1   no reading</translation>
    </message>
    <message>
        <source>no data (adapter pulled)</source>
        <translation>no data (adapter pulled)</translation>
    </message>
    <message>
        <source>no data (silent)</source>
        <translation>no data (silent)</translation>
    </message>
    <message>
        <source>no data (link fault)</source>
        <translation>no data (link fault)</translation>
    </message>
    <message>
        <source>   alarm</source>
        <translation>   alarm</translation>
    </message>
    <message>
        <source>   link fault</source>
        <translation>   link fault</translation>
    </message>
    <message>
        <source>Temperature history</source>
        <translation>Temperature history</translation>
    </message>
    <message>
        <source>&amp;Follow</source>
        <translation>&amp;Follow</translation>
    </message>
    <message>
        <source>Keep the newest reading at the right edge (F)</source>
        <translation>Keep the newest reading at the right edge (F)</translation>
    </message>
    <message>
        <source>&amp;All</source>
        <translation>&amp;All</translation>
    </message>
    <message>
        <source>Show everything kept (Home)</source>
        <translation>Show everything kept (Home)</translation>
    </message>
    <message>
        <source>Save &amp;PNG...</source>
        <translation>Save &amp;PNG...</translation>
    </message>
    <message>
        <source>Save the chart as shown (Ctrl+S)</source>
        <translation>Save the chart as shown (Ctrl+S)</translation>
    </message>
    <message>
        <source>Save &amp;CSV...</source>
        <translation>Save &amp;CSV...</translation>
    </message>
    <message>
        <source>Save the seconds shown: time, min, mean, max, alarm, link (Ctrl+E)</source>
        <translation>Save the seconds shown: time, min, mean, max, alarm, link (Ctrl+E)</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation>Saved %1</translation>
    </message>
</context>
<context>
    <name>Notices</name>
    <message>
        <source>High temperature alarm</source>
        <translation>High temperature alarm</translation>
    </message>
    <message>
        <source>%1 ℃, at or above the upper limit of %2 ℃</source>
        <translation>%1 ℃, at or above the upper limit of %2 ℃</translation>
    </message>
    <message>
        <source>Low temperature alarm</source>
        <translation>Low temperature alarm</translation>
    </message>
    <message>
        <source>%1 ℃, at or below the lower limit of %2 ℃</source>
        <translation>%1 ℃, at or below the lower limit of %2 ℃</translation>
    </message>
    <message>
        <source>Sensor error</source>
        <translation>Sensor error</translation>
    </message>
    <message>
        <source>The board on %1 reports an error of its temperature sensor</source>
        <translation>The board on %1 reports an error of its temperature sensor</translation>
    </message>
    <message>
        <source>Temperature normal again</source>
        <translation>Temperature normal again</translation>
    </message>
    <message>
        <source>%1 ℃, between the limits of %2 ℃ and %3 ℃</source>
        <translation>%1 ℃, between the limits of %2 ℃ and %3 ℃</translation>
    </message>
    <message>
        <source>Link broken</source>
        <translation>Link broken</translation>
    </message>
    <message>
        <source>No data from the board on %1 for 4 seconds</source>
        <translation>No data from the board on %1 for 4 seconds</translation>
    </message>
    <message>
        <source>Communication error</source>
        <translation>Communication error</translation>
    </message>
    <message>
        <source>The data on %1 keeps missing the frame marker</source>
        <translation>The data on %1 keeps missing the frame marker</translation>
    </message>
    <message>
        <source>The frames on %1 keep failing their checksums</source>
        <translation>The frames on %1 keep failing their checksums</translation>
    </message>
    <message>
        <source>No port is open</source>
        <translation>No port is open</translation>
    </message>
    <message>
        <source>%1 is not open</source>
        <translation>%1 is not open</translation>
    </message>
    <message>
        <source>Link restored</source>
        <translation>Link restored</translation>
    </message>
    <message>
        <source>The board&apos;s data arrives on %1 again</source>
        <translation>The board&apos;s data arrives on %1 again</translation>
    </message>
</context>
<context>
    <name>PortMenu</name>
    <message>
        <source>set by %1</source>
        <translation>set by %1</translation>
    </message>
    <message>
        <source>set in ports.conf</source>
        <translation>set in ports.conf</translation>
    </message>
    <message>
        <source>the default</source>
        <translation>the default</translation>
    </message>
    <message>
        <source>present</source>
        <translation>present</translation>
    </message>
    <message>
        <source>not present</source>
        <translation>not present</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>made by %1</source>
        <translation>made by %1</translation>
    </message>
    <message>
        <source>serial number %1</source>
        <translation>serial number %1</translation>
    </message>
    <message>
        <source>COM%1 opens %2 (%3)</source>
        <translation>COM%1 opens %2 (%3)</translation>
    </message>
    <message>
        <source>COM%1 (%2)</source>
        <translation>COM%1 (%2)</translation>
    </message>
    <message>
        <source>COM%1: %2 (%3)</source>
        <translation>COM%1: %2 (%3)</translation>
    </message>
    <message>
        <source>present as %1</source>
        <translation>present as %1</translation>
    </message>
    <message>
        <source>: %1</source>
        <translation>: %1</translation>
    </message>
    <message>
        <source>Use a device for COM%1…</source>
        <translation>Use a device for COM%1…</translation>
    </message>
    <message>
        <source>No serial devices found</source>
        <translation>No serial devices found</translation>
    </message>
    <message>
        <source>Back to the default</source>
        <translation>Back to the default</translation>
    </message>
</context>
<context>
    <name>MonitorMenu</name>
    <message>
        <source>History…</source>
        <translation>History…</translation>
    </message>
    <message>
        <source>Open a record…</source>
        <translation>Open a record…</translation>
    </message>
    <message>
        <source>Record to a file…</source>
        <translation>Record to a file…</translation>
    </message>
    <message>
        <source>Stop recording to %1</source>
        <translation>Stop recording to %1</translation>
    </message>
    <message>
        <source>Limits…</source>
        <translation>Limits…</translation>
    </message>
    <message>
        <source>Notices</source>
        <translation>Notices</translation>
    </message>
    <message>
        <source>Show the log…</source>
        <translation>Show the log…</translation>
    </message>
    <message>
        <source>About Thermavik…</source>
        <translation>About Thermavik…</translation>
    </message>
    <message>
        <source>Record to a file</source>
        <translation>Record to a file</translation>
    </message>
    <message>
        <source>Open a record</source>
        <translation>Open a record</translation>
    </message>
    <message>
        <source>Limits</source>
        <translation>Limits</translation>
    </message>
    <message>
        <source>Show the log</source>
        <translation>Show the log</translation>
    </message>
    <message>
        <source>Nothing has been logged yet; the log will be %1.</source>
        <translation>Nothing has been logged yet; the log will be %1.</translation>
    </message>
    <message>
        <source>No program here opens text files; the log is %1.</source>
        <translation>No program here opens text files; the log is %1.</translation>
    </message>
    <message>
        <source>CSV records (*.csv);;All files (*)</source>
        <translation>CSV records (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>About Thermavik</source>
        <translation>About Thermavik</translation>
    </message>
    <message>
        <source>COMn opens the system's port of that name (\\.\COMn).</source>
        <translation>COMn opens the system's port of that name (\\.\COMn).</translation>
    </message>
    <message>
        <source>COM numbers: %1</source>
        <translation>COM numbers: %1</translation>
    </message>
    <message>
        <source>Thermavik %1
Temperature monitor for the acquisition board.

%2
Settings folder: %3
Settings file: %4
Log: %5</source>
        <translation>Thermavik %1
Temperature monitor for the acquisition board.

%2
Settings folder: %3
Settings file: %4
Log: %5</translation>
    </message>
</context>
<context>
    <name>LimitsDialog</name>
    <message>
        <source>Limits</source>
        <translation>Limits</translation>
    </message>
    <message>
        <source>Upper limit:</source>
        <translation>Upper limit:</translation>
    </message>
    <message>
        <source>Lower limit:</source>
        <translation>Lower limit:</translation>
    </message>
    <message>
        <source>Hysteresis:</source>
        <translation>Hysteresis:</translation>
    </message>
    <message>
        <source>The limits apply at once; the hysteresis from the next start. Options given on the command line still win at a start.</source>
        <translation>The limits apply at once; the hysteresis from the next start. Options given on the command line still win at a start.</translation>
    </message>
</context>
<context>
    <name>Wall</name>
    <message>
        <source>offline</source>
        <translation>offline</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>timeout</source>
        <translation>timeout</translation>
    </message>
    <message>
        <source>sync</source>
        <translation>sync</translation>
    </message>
    <message>
        <source>checksum</source>
        <translation>checksum</translation>
    </message>
    <message>
        <source>closed</source>
        <translation>closed</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>sensor error</source>
        <translation>sensor error</translation>
    </message>
    <message>
        <source> °C</source>
        <translation> °C</translation>
    </message>
    <message>
        <source>port %1</source>
        <translation>port %1</translation>
    </message>
    <message>
        <source>%1 frames a second</source>
        <translation>%1 frames a second</translation>
    </message>
    <message>
        <source>%1 checksum errors a minute</source>
        <translation>%1 checksum errors a minute</translation>
    </message>
    <message>
        <source>%1 sync errors a minute</source>
        <translation>%1 sync errors a minute</translation>
    </message>
    <message>
        <source>%1 s since the last reading</source>
        <translation>%1 s since the last reading</translation>
    </message>
    <message>
        <source>the link is degrading</source>
        <translation>the link is degrading</translation>
    </message>
    <message>
        <source>No board has published yet.</source>
        <translation>No board has published yet.</translation>
    </message>
    <message>
        <source>No board matches the filter.</source>
        <translation>No board matches the filter.</translation>
    </message>
    <message>
        <source>Thermavik wall</source>
        <translation>Thermavik wall</translation>
    </message>
    <message>
        <source>Filter by name or ID</source>
        <translation>Filter by name or ID</translation>
    </message>
    <message>
        <source>connecting</source>
        <translation>connecting</translation>
    </message>
    <message>
        <source>connected</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>this monitor&apos;s boards</source>
        <translation>this monitor&apos;s boards</translation>
    </message>
    <message>
        <source>monitoring</source>
        <translation>monitoring</translation>
    </message>
    <message numerus="yes">
        <source>%n board(s)</source>
        <translation>
            <numerusform>%n board</numerusform>
            <numerusform>%n boards</numerusform>
        </translation>
    </message>
</context>
</TS>
