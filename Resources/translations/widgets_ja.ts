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
    <context>
        <name>KVFileWriteFailure</name>
        <message>
            <source>文件%1写入失败：%2</source>
            <translation>ファイル %1 の書き込みに失敗しました：%2</translation>
        </message>
        <message>
            <source>文件%1写入失败：%2。文件保留%3行完整数据</source>
            <translation>ファイル %1 の書き込みに失敗しました：%2。ファイルには完全なデータが %3 行残っています</translation>
        </message>
        <message>
            <source>文件%1写入失败：%2。该文件停止记录，保留%3行完整数据</source>
            <translation>ファイル %1 の書き込みに失敗しました：%2。このファイルへの記録を停止しました。完全なデータが %3 行残っています</translation>
        </message>
    </context>
</TS>
