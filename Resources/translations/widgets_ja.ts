<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
    <context>
        <name>QObject</name>
        <message>
            <source>有效范围为[%1,%2]</source>
            <translation>有効範囲：[%1, %2]</translation>
        </message>
        <message>
            <source>获取文件路径</source>
            <translation>ファイルパスの取得</translation>
        </message>
    </context>
</TS>
