// Simplified Chinese (China): the boot device names and messages and the recovery prompts up to
// the memory test. The package marks the runs of wide glyphs as it is built; the texts here are
// plain.
#pragma once

#include "strings/string_text.h"

namespace pcm {

inline constexpr StringText kSimplifiedChineseTexts[] = {
    {1, u"简体中文（中国）"},
    {2, u"USB 软盘驱动器"},
    {3, u"内置硬盘"},
    {4, u"内置 CD/DVD 光驱"},
    {5, u"USB 硬盘"},
    {6, u"USB CD/DVD 光驱"},
    {7, u"网络适配器"},
    {8, u"所选启动映像未通过验证。按 <Enter> 继续。"},
    {9, u"所选启动设备失败。按 <Enter> 继续。"},
    {24, u"Tervane 固件版本"},
    {25, u"BIOS 构建日期"},
    {26, u"处理器类型"},
    {27, u"系统内存速度"},
    {28, u"是否恢复 ROM？（注意：并非所有操作系统都能在恢复模式下启动。）"},
    {29, u"刷写状态"},
    {30, u"是，此选项将刷写 ROM。"},
    {31, u"否，中止恢复模式并重启系统。"},
    {32, u"否，立即启动操作系统。"},
    {33, u"系统正在重启！"},
    {34, u"% 的系统内存测试正常"},
};

}  // namespace pcm
