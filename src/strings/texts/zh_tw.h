// Traditional Chinese (Taiwan): the boot device names and messages and the labels and recovery
// prompts of the firmware information page. The package marks the runs of wide glyphs as it is
// built; the texts here are plain.
#pragma once

#include "strings/string_text.h"

namespace pcm {

inline constexpr StringText kTraditionalChineseTexts[] = {
    {1, u"繁體中文（台灣）"},
    {2, u"USB 軟式磁碟機"},
    {3, u"內建硬式磁碟機"},
    {4, u"內建 CD/DVD ROM 光碟機"},
    {5, u"USB 硬式磁碟機"},
    {6, u"USB CD/DVD ROM 光碟機"},
    {7, u"網路介面卡"},
    {8, u"您所選取的開機映像檔未能通過安全驗證，因此無法開機。請按下 <Enter> 鍵以繼續操作。"},
    {9, u"您所選取的開機裝置發生錯誤，無法順利開機。請按下 <Enter> 鍵以繼續操作。"},
    {24, u"Tervane 韌體版本"},
    {25, u"BIOS 建置日期"},
    {26, u"中央處理器類型"},
    {27, u"系統記憶體運作速度"},
    {28, u"您確定要復原 ROM 部分嗎？（注意：並非所有的作業系統都能夠在復原模式下正常開機。）"},
    {29, u"快閃記憶體燒錄狀態"},
    {30, u"是，選擇此選項將會開始燒錄 ROM 部分。"},
    {31, u"否，中止復原模式，並立即重新啟動整個系統。"},
    {32, u"否，不進行復原，立即開機並進入作業系統。"},
    {33, u"系統正在重新開機，請稍候！"},
    {34, u"% 的系統記憶體已完成測試，測試結果正常"},
    {35, u"已成功開機 - "},
    {36, u" 已遭到目前的安全性原則封鎖，因此無法執行。"},
    {37, u"執行您所選取的檔案已遭到目前的安全性原則封鎖。"},
    {38, u" 無法完成開機程序。"},
    {39, u"執行您所選取的檔案時開機失敗。"},
};

}  // namespace pcm
