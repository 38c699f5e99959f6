/*
 * Holds the built-in keyword list as one text. Each piece needs its own CR LF, because adjacent
 * literals join without a break.
 */
#include "app/default_keywords.h"

#include "platform/gbk.h"

namespace veldrane {

const std::string& DefaultKeywordText() {
    return G(
        "广州 旅行社 mail:\r\n"
        "苏州 纺织 mail:\r\n"
        "南京 化工 mail:\r\n"
        "深圳 化工 mail:\r\n"
        "常州 机械 mail:\r\n"
        "上海 电子 mail:\r\n"
        "北京 咨询 电子信箱:\r\n"
        "北京 旅行社 电子邮件:\r\n"
        "北京 公司 电子邮箱:\r\n"
        "北京 酒店 email:\r\n"
        "上海 制造 mail:\r\n"
        "深圳 酒店 邮箱:\r\n"
        "北京 广告 电子邮件:\r\n"
        "深圳 旅游 mail:\r\n");
}

}  // namespace veldrane
