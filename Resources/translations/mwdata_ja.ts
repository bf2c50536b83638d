<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
    <context>
        <name>ZRQVMainWindow</name>
        <message>
            <source>本地端口%1已关闭，所有设备已断开连接</source>
            <translation>ローカルポート %1 を閉じました。すべての機器の接続を切断しました</translation>
        </message>
        <message>
            <source>端口%1打开失败，请检查端口</source>
            <translation>ポート %1 を開けませんでした。ポートを確認してください</translation>
        </message>
        <message>
            <source>设备地址为空,请到"通信端口设置=&gt;搜索模式"查看待搜索地址是否正常</source>
            <translation>機器アドレスがありません。「通信ポート設定 =&gt; 検索モード」で検索先アドレスを確認してください</translation>
        </message>
        <message>
            <source>向地址%1发送搜索指令</source>
            <translation>%1 へ検索コマンドを送信しました</translation>
        </message>
        <message>
            <source>%1心跳连接断开</source>
            <translation>%1 のハートビートが途絶えたため、接続を切断しました</translation>
        </message>
        <message>
            <source>已连接设备少于两台，已返回主界面</source>
            <translation>接続機器が2台未満になったため、メイン画面に戻りました</translation>
        </message>
        <message>
            <source>停止刷新</source>
            <translation>更新停止</translation>
        </message>
        <message>
            <source>刷新数据</source>
            <translation>データ更新</translation>
        </message>
        <message>
            <source>%1停止数据输出失败：%2</source>
            <translation>%1 のデータ出力を停止できませんでした：%2</translation>
        </message>
        <message>
            <source>%1采样编号不连续：自上次提示以来缺失%2个采样</source>
            <translation>%1のサンプル番号が連続していません：前回の通知以降 %2 サンプルが欠落しています</translation>
        </message>
        <message>
            <source>%1已超过%2秒未送来采样数据</source>
            <translation>%1から%2秒以上サンプルが届いていません</translation>
        </message>
        <message>
            <source>未选择任何输出数据</source>
            <translation>出力データが選択されていません</translation>
        </message>
        <message>
            <source>无可采集数据设备</source>
            <translation>データを取得できる機器がありません</translation>
        </message>
        <message>
            <source>开始统计</source>
            <translation>統計開始</translation>
        </message>
        <message>
            <source>统计</source>
            <translation>統計</translation>
        </message>
        <message>
            <source>当前统计数据:&lt;br&gt;最大值为%1&lt;br&gt;最小值为%2&lt;br&gt;峰峰值为%3&lt;br&gt;平均值为%4&lt;br&gt;数据量为%5</source>
            <translation>現在の統計:&lt;br&gt;最大値：%1&lt;br&gt;最小値：%2&lt;br&gt;P-P値：%3&lt;br&gt;平均値：%4&lt;br&gt;データ数：%5</translation>
        </message>
        <message>
            <source>停止统计</source>
            <translation>統計停止</translation>
        </message>
        <message>
            <source>量程缩减为全量程的%1%</source>
            <translation>測定範囲がフルスケールの%1%に縮小されました</translation>
        </message>
        <message>
            <source>无数据</source>
            <translation>データなし</translation>
        </message>
        <message>
            <source>%1似乎已重启：其时间戳输出已关闭，现已重新打开</source>
            <translation>%1が再起動したようです。タイムスタンプ出力がオフになっていたため、再びオンにしました</translation>
        </message>
        <message>
            <source>%1似乎已重启：无法确认或重新打开其时间戳输出（%2），请断开后重新连接该设备</source>
            <translation>%1が再起動したようです。タイムスタンプ出力を確認できないか、再びオンにできませんでした（%2）。機器をいったん切断してから接続し直してください</translation>
        </message>
        <message>
            <source>探头2（%1）的数值已停止送来：同步测厚时它经探头1（%2）送来。请检查两个探头，然后停止刷新并重新刷新数据</source>
            <translation>センサヘッド2（%1）の値が届かなくなりました。同期厚さ測定ではセンサヘッド1（%2）を経由して届きます。両方のセンサヘッドを確認してから、「更新停止」を押し、再び「データ更新」を押してください</translation>
        </message>
    </context>
</TS>
