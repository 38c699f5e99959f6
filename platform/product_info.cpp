/*
 * Builds the title, caption and links from the constants below. Title and caption pass through LG
 * at each call and are returned by value, so they follow the translator in force; the other texts
 * are made once and returned by reference.
 */
#include "platform/product_info.h"

#include "platform/gbk.h"
#include "platform/message_language.h"
#include "platform/text.h"
#include "platform/version.h"

namespace veldrane {

namespace {
constexpr char kHomePage[] = "http://www.qingwu.example/";
constexpr char kSecondSite[] = "http://soft.qingwu.example/";
constexpr char kSecondSiteCaption[] = "http://mail.qingwu.example/";
constexpr char kMailbox[] = "support@qingwu.example";
constexpr char kTelephone[] = "020-87654321";
constexpr char kMessengerNumber[] = "12345678";
}  // namespace

std::string ApplicationTitle() { return FormatS(LG("『岚雀电邮搜索』 V%s"), kVersionShort); }

std::string MainWindowCaption() {
    // The braces select the FormatS that fills both places in order, home page first. The title is
    // joined on outside it and is not searched for "%s".
    return ApplicationTitle() + "  " + FormatS(LG("—主页: %s 电话: %s"), {kHomePage, kTelephone});
}

const std::string& MessengerStatusLine() {
    static const std::string line = G("客服QQ：") + kMessengerNumber;
    return line;
}

const std::string& HomePageAddress() {
    static const std::string address = kHomePage;
    return address;
}

const std::string& ContactMailLink() {
    static const std::string link = std::string("mailto:") + kMailbox;
    return link;
}

// G keeps the converted text for the program's life, so the reference stays valid without a static
// here.
const std::string& LicenceLine() { return G("MIT 许可证"); }

const std::string& CopyrightLine() { return G("Copyright (c) 2026 青梧软件 and the veldranescan developers"); }

const MakerLink& AboutSiteLink() {
    static const MakerLink link{kHomePage, kHomePage};
    return link;
}

const MakerLink& AboutSecondLink() {
    static const MakerLink link{kSecondSiteCaption, kSecondSite};
    return link;
}

const MakerLink& AboutContactLink() {
    static const MakerLink link{std::string("QQ:") + kMessengerNumber + " Tel:" + kTelephone,
                                std::string("mailto:") + kMailbox};
    return link;
}

}  // namespace veldrane
