<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>KVDataFileRecordWidget</name>
        <message>
            <source>停止记录</source>
            <translation>Stop Recording</translation>
        </message>
        <message>
            <source>开始向%1记录数据</source>
            <translation>Recording data to %1</translation>
        </message>
        <message>
            <source>打开文件%1失败</source>
            <translation>Failed to open file %1</translation>
        </message>
        <message>
            <source>开始记录</source>
            <translation>Start Recording</translation>
        </message>
        <message>
            <source>保存数据到:%1</source>
            <translation>Data saved to: %1</translation>
        </message>
        <message>
            <source>达到最大存储点数，不再记录</source>
            <translation>Maximum number of points reached, recording stopped</translation>
        </message>
        <message>
            <source>选择存储路径</source>
            <translation>Select Record Folder</translation>
        </message>
        <message>
            <source>更改保存路径为:%1</source>
            <translation>Save folder changed to %1</translation>
        </message>
        <message>
            <source>打开文件%1失败：%2</source>
            <translation>Failed to open file %1: %2</translation>
        </message>
    </context>
    <context>
        <name>KVDataFileRecordWidgetClass</name>
        <message>
            <source>Dialog</source>
            <translation>Dialog</translation>
        </message>
        <message>
            <source>开始记录</source>
            <translation>Start Recording</translation>
        </message>
        <message>
            <source>选择保存路径</source>
            <translation>Record Folder</translation>
        </message>
        <message>
            <source>记录点数</source>
            <translation>Recorded Points</translation>
        </message>
        <message>
            <source>最大可记录的数据点数</source>
            <translation>Maximum number of points to record</translation>
        </message>
        <message>
            <source>存储点数</source>
            <translation>Max Points</translation>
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
        <message>
            <source>%1个文件出错：</source>
            <translation>Errors in %1 files:</translation>
        </message>
        <message>
            <source>文件夹不存在</source>
            <translation>Folder does not exist</translation>
        </message>
        <message>
            <source>路径中有一项不是文件夹</source>
            <translation>A part of the path is not a folder</translation>
        </message>
        <message>
            <source>没有写入权限</source>
            <translation>No permission to write</translation>
        </message>
        <message>
            <source>磁盘已满</source>
            <translation>Disk full</translation>
        </message>
    </context>
    <context>
        <name>KVMessageTitles</name>
        <message>
            <source>警告</source>
            <translation>Warning</translation>
        </message>
        <message>
            <source>提示</source>
            <translation>Information</translation>
        </message>
    </context>
    <context>
        <name>MACLineEditClass</name>
        <message>
            <source>MACLineEdit</source>
            <translation>MACLineEdit</translation>
        </message>
    </context>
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
        <message>
            <source>读取%1成功</source>
            <translation>Read %1: done</translation>
        </message>
        <message>
            <source>设置%1成功</source>
            <translation>Set %1: done</translation>
        </message>
        <message>
            <source>%1成功</source>
            <translation>%1: done</translation>
        </message>
        <message>
            <source>开启</source>
            <translation>ON</translation>
        </message>
        <message>
            <source>关闭</source>
            <translation>OFF</translation>
        </message>
    </context>
</TS>
