<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>QObject</name>
        <message>
            <source>有效范围为[%1,%2]</source>
            <translation>Valid range: [%1, %2]</translation>
        </message>
        <message>
            <source>获取文件路径</source>
            <translation>Get file path</translation>
        </message>
    </context>
    <context>
        <name>KVFileWriteFailure</name>
        <message>
            <source>文件%1写入失败：%2</source>
            <translation>Writing file %1 failed: %2</translation>
        </message>
        <message>
            <source>文件%1写入失败：%2。文件保留%3行完整数据</source>
            <translation>Writing file %1 failed: %2. The file keeps %3 complete data rows</translation>
        </message>
        <message>
            <source>文件%1写入失败：%2。该文件停止记录，保留%3行完整数据</source>
            <translation>Writing file %1 failed: %2. Recording to this file has stopped; it keeps %3 complete data rows</translation>
        </message>
    </context>
</TS>
