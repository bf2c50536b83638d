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
</TS>
