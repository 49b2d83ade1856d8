// The simulated PC at register level, as the emulated-CPU tests use it.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/simulated_pc/sim_pc.h"

namespace {

// Takes the registers by value, so the caller's set stays as it was asked and can be compared with
// the answer.
SimRegisters Call(SimPc& pc, uint8_t vector, SimRegisters r) {
    pc.Interrupt(vector, r);
    return r;
}

// Function number in AH and its argument in AL: 0x0F00 asks for the video mode, 0x0003 sets mode
// 3.
SimRegisters Ax(uint16_t ax) {
    SimRegisters r;
    r.SetAx(ax);
    return r;
}

// Columns and TextBase are not compared when the mode is unavailable, nor TextBase in a graphics
// mode.
struct ModeCase {
    VideoAdapter Adapter;
    uint8_t Mode;
    bool Available;
    uint8_t Columns;
    uint32_t TextBase;
};

class SimVideoModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SimVideoModeTest, SetModeClearsAndHomesOrIsIgnored) {
    const ModeCase& c = GetParam();
    SimPc pc(c.Adapter);
    const uint8_t before = pc.Mode();
    pc.PutText(0, 0, "dirty", 0x4F);
    // Off the home position, so that both a homed cursor and an ignored call can be told from it.
    pc.SetCursor(0, 7, 9);

    Call(pc, 0x10, Ax(c.Mode));
    const SimRegisters r = Call(pc, 0x10, Ax(0x0F00));

    // The mode is asked through the interrupt; a mode the adapter lacks must leave the earlier one
    // in force.
    EXPECT_EQ(r.Al(), c.Available ? c.Mode : before);
    if (!c.Available) {
        EXPECT_EQ(pc.CursorColumn(), 7);
        return;
    }
    EXPECT_EQ(r.Ah(), c.Columns);
    EXPECT_EQ(r.Bh(), 0);
    EXPECT_EQ(pc.CursorColumn(), 0);
    EXPECT_EQ(pc.CursorRow(), 0);
    if (pc.InTextMode()) {
        EXPECT_EQ(pc.TextBase(), c.TextBase);
        // A cell is a character in the low byte and its attribute in the high: a space in 0x07.
        EXPECT_EQ(pc.Word(c.TextBase), 0x0720);
        EXPECT_EQ(pc.Row(0), std::string(c.Columns, ' '));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SimVideoModeTest,
                         ::testing::Values(ModeCase{VideoAdapter::Cga, 0x00, true, 40, 0xB8000},
                                           ModeCase{VideoAdapter::Cga, 0x01, true, 40, 0xB8000},
                                           ModeCase{VideoAdapter::Cga, 0x02, true, 80, 0xB8000},
                                           ModeCase{VideoAdapter::Vga, 0x03, true, 80, 0xB8000},
                                           ModeCase{VideoAdapter::Vga, 0x07, true, 80, 0xB0000},
                                           ModeCase{VideoAdapter::Mda, 0x07, true, 80, 0xB0000},
                                           ModeCase{VideoAdapter::Cga, 0x04, true, 40, 0},
                                           ModeCase{VideoAdapter::Vga, 0x13, true, 40, 0},
                                           ModeCase{VideoAdapter::Cga, 0x13, false, 0, 0},
                                           ModeCase{VideoAdapter::Mda, 0x03, false, 0, 0}));

TEST(SimVideo, FontInformationAnswersOnlyOnAVga) {
    for (VideoAdapter adapter : {VideoAdapter::Cga, VideoAdapter::Mda, VideoAdapter::Vga}) {
        SimPc pc(adapter);
        // A careless BIOS would spoil registers that the other adapters must return unchanged
        // here.
        pc.SetCarelessVideoBios(false);
        if (adapter == VideoAdapter::Vga) pc.SetRows(50);
        SimRegisters asked = Ax(0x1130);
        asked.Ebx = 0x0300;
        asked.Ecx = 0x1111;
        asked.Edx = 0x2222;
        asked.Ebp = 0x3333;
        asked.Es = 0x4444;
        const SimRegisters r = Call(pc, 0x10, asked);
        if (adapter == VideoAdapter::Vga) {
            // DL is the number of the last row, so 50 rows give 49.
            EXPECT_EQ(r.Dl(), 49);
            EXPECT_EQ(r.Cx(), 8);
            // ES:BP returns the font's address, so the planted segment must be gone.
            EXPECT_NE(r.Es, 0x4444);
        } else {
            EXPECT_EQ(r.Eax, asked.Eax);
            EXPECT_EQ(r.Ecx, asked.Ecx);
            EXPECT_EQ(r.Edx, asked.Edx);
            EXPECT_EQ(r.Ebp, asked.Ebp);
            EXPECT_EQ(r.Es, asked.Es);
        }
    }
}

// The same call on a careful and on a careless BIOS: the careless one
// changes what real ones may, and never a result.
TEST(SimVideo, AModeSetWithBit7KeepsTheScreenAndIsReportedWithIt) {
    SimPc pc(VideoAdapter::Vga);
    pc.PutText(0, 0, "kept", 0x1E);
    Call(pc, 0x10, Ax(0x0083));
    // The BIOS call reports bit 7 along with the mode, while Mode() gives the bare number.
    EXPECT_EQ(Call(pc, 0x10, Ax(0x0F00)).Al(), 0x83);
    EXPECT_EQ(pc.Mode(), 3);
    EXPECT_EQ(pc.TextAt(0, 0, 4), "kept");
    // The same mode without bit 7 clears the screen, so the kept text goes.
    Call(pc, 0x10, Ax(0x0003));
    EXPECT_EQ(Call(pc, 0x10, Ax(0x0F00)).Al(), 0x03);
    EXPECT_EQ(pc.TextAt(0, 0, 4), "    ");
}

TEST(SimVideo, TheCrtcIndexReadsBackOnAVgaOnlyAndMovingTheCursorWritesIt) {
    for (VideoAdapter adapter : {VideoAdapter::Cga, VideoAdapter::Ega, VideoAdapter::Vga}) {
        SimPc pc(adapter);
        pc.PortWrite(0x3D4, 0x0C);
        EXPECT_EQ(pc.CrtcIndex(), 0x0C);
        // Adapters other than the VGA answer 0xFF, so a program there cannot find out which
        // register was chosen.
        EXPECT_EQ(pc.PortRead(0x3D4), adapter == VideoAdapter::Vga ? 0x0C : 0xFF);
        SimRegisters r = Ax(0x0200);
        // Row 1 in DH and column 2 in DL make cell 1 * 80 + 2 = 82, the value expected in register
        // 0Fh.
        r.SetDx(0x0102);
        Call(pc, 0x10, r);
        EXPECT_EQ(pc.CrtcIndex(), 0x0F);
        EXPECT_EQ(pc.CrtcRegister(0x0F), 82);
        const SimRegisters display = Call(pc, 0x10, Ax(0x1A00));
        // Both registers must match, as a BIOS without this function may leave anything in BL.
        EXPECT_EQ(display.Al() == 0x1A && display.Bl() == 0x08, adapter == VideoAdapter::Vga);
    }
}

TEST(SimVideo, CarelessBiosSpoilsAllButTheResults) {
    struct VideoCall {
        // AX holds the function and its argument; the flags tell whether AX and BP carry a result,
        // which must survive.
        uint16_t Ax;
        bool ResultInAx, ResultInBp;
    };
    const VideoCall calls[] = {{0x0F00, true, false}, {0x0003, false, false}, {0x0200, false, false},
                               {0x0300, false, false}, {0x0601, false, false}, {0x0800, true, false},
                               {0x0E41, false, false}, {0x1130, false, true}};
    for (const VideoCall& c : calls) {
        SCOPED_TRACE(testing::Message() << "AX " << std::hex << c.Ax);
        // A new PC is careless until told otherwise, so only the other one needs a setting.
        SimPc careful, careless;
        careful.SetCarelessVideoBios(false);
        SimRegisters asked = Ax(c.Ax);
        // The high halves get known bits because the careless BIOS must change those too, which a
        // 16-bit program would not notice.
        asked.Eax |= 0x11110000;
        asked.Ebx = 0x22220000;
        asked.Ecx = 0x33330102;
        asked.Edx = 0x44440304;
        asked.Esi = 0x55555555;
        asked.Edi = 0x66666666;
        asked.Ebp = 0x77777777;
        asked.Fs = 0x8888;
        asked.Gs = 0x9999;
        const SimRegisters want = Call(careful, 0x10, asked);
        const SimRegisters got = Call(careless, 0x10, asked);

        // Compared with the flag and not just expected equal, so a register without a result must
        // really differ. This keeps the careless BIOS from passing by doing nothing.
        EXPECT_EQ(got.Ax() == want.Ax(), c.ResultInAx);
        EXPECT_EQ(uint16_t(got.Ebp) == uint16_t(want.Ebp), c.ResultInBp);
        EXPECT_EQ(got.Bx(), want.Bx());
        EXPECT_EQ(got.Cx(), want.Cx());
        EXPECT_EQ(got.Dx(), want.Dx());
        EXPECT_EQ(uint16_t(got.Esi), uint16_t(want.Esi));
        EXPECT_EQ(uint16_t(got.Edi), uint16_t(want.Edi));
        EXPECT_EQ(got.Es, want.Es);
        EXPECT_EQ(got.Ds, want.Ds);
        EXPECT_EQ(got.Ss, want.Ss);
        EXPECT_EQ(got.Esp, want.Esp);
        for (auto wide : {&SimRegisters::Eax, &SimRegisters::Ebx, &SimRegisters::Ecx, &SimRegisters::Edx,
                          &SimRegisters::Esi, &SimRegisters::Edi, &SimRegisters::Ebp})
            EXPECT_NE(got.*wide >> 16, want.*wide >> 16);
        EXPECT_NE(got.Fs, want.Fs);
        EXPECT_NE(got.Gs, want.Gs);
    }
}

TEST(SimVideo, EachPageHasItsOwnCursor) {
    SimPc pc;
    SimRegisters set = Ax(0x0200);
    // BH is the page, here 1; the position goes in DX, row 10 in DH and column 5 in DL.
    set.SetBx(0x0100);
    set.SetDx(0x0A05);
    Call(pc, 0x10, set);

    SimRegisters get = Ax(0x0300);
    get.SetBx(0x0100);
    const SimRegisters page1 = Call(pc, 0x10, get);
    const SimRegisters page0 = Call(pc, 0x10, Ax(0x0300));
    EXPECT_EQ(page1.Dx(), 0x0A05);
    // Page 0 still has its cursor at home, so setting page 1 did not touch it.
    EXPECT_EQ(page0.Dx(), 0x0000);
    EXPECT_EQ(page0.Cx(), 0x0607);
}

TEST(SimVideo, ReadsCharacterAndAttributeAtTheCursor) {
    SimPc pc;
    pc.PutText(6, 4, "Q", 0x9C);
    pc.SetCursor(0, 6, 4);
    // The attribute comes back in AH with bit 7 kept, and the character in AL.
    EXPECT_EQ(Call(pc, 0x10, Ax(0x0800)).Ax(), 0x9C00 | 'Q');
}

TEST(SimVideo, ScrollMovesOnlyTheWindowAndBlanksItsBottomLine) {
    SimPc pc;
    for (uint8_t row = 0; row < 5; ++row) pc.PutText(0, row, std::string(8, char('a' + row)), 0x07);
    SimRegisters r = Ax(0x0601);
    // BH is the attribute for the blanked line.
    r.SetBx(0x1F00);
    r.SetCx(0x0102);  // top row 1, left column 2
    r.SetDx(0x0305);  // bottom row 3, right column 5
    Call(pc, 0x10, r);

    EXPECT_EQ(pc.TextAt(0, 0, 8), "aaaaaaaa");
    // Columns 2 to 5 take the letters of the row below, while the columns on either side keep
    // their own.
    EXPECT_EQ(pc.TextAt(0, 1, 8), "bbccccbb");
    EXPECT_EQ(pc.TextAt(0, 2, 8), "ccddddcc");
    EXPECT_EQ(pc.TextAt(0, 3, 8), "dd    dd");
    EXPECT_EQ(pc.TextAt(0, 4, 8), "eeeeeeee");
    EXPECT_EQ(pc.AttributeAt(2, 3), 0x1F);
    EXPECT_EQ(pc.AttributeAt(1, 3), 0x07);

    // The window is still in r, because Call works on a copy.
    r.SetAx(0x0600);  // 0 lines: clear the window
    Call(pc, 0x10, r);
    EXPECT_EQ(pc.TextAt(0, 1, 8), "bb    bb");
}

TEST(SimVideo, TeletypeWritesWrapsScrollsAndRings) {
    SimPc pc;
    pc.FillScreen('.', 0x1E);
    // The last two cells of the screen, so that the second character has to wrap at the bottom.
    pc.SetCursor(0, 78, 24);
    for (char c : std::string("AB\aC\rD\nE\bF")) Call(pc, 0x10, Ax(uint16_t(0x0E00 | uint8_t(c))));

    // B wraps and scrolls, D overwrites C, the line feed scrolls again.
    EXPECT_EQ(pc.TextAt(78, 22, 2), "AB");
    EXPECT_EQ(pc.TextAt(0, 23, 2), "D ");
    // The line feed keeps column 1, where E goes; the backspace returns to it and F replaces E.
    EXPECT_EQ(pc.TextAt(0, 24, 4), " F  ");
    // The row brought in by scrolling takes the attribute in use on the screen, not a fixed 0x07.
    EXPECT_EQ(pc.AttributeAt(0, 24), 0x1E);
    EXPECT_EQ(pc.CursorColumn(), 2);
    EXPECT_EQ(pc.CursorRow(), 24);
    unsigned bells = 0, scrolls = 0;
    for (const SimEvent& e : pc.Events()) {
        bells += e.What == SimEvent::Kind::Bell;
        scrolls += e.What == SimEvent::Kind::Scroll;
    }
    EXPECT_EQ(bells, 1u);
    EXPECT_EQ(scrolls, 2u);
}

TEST(SimDos, GivesTheTimeAndKeepsTheVectorTable) {
    SimPc pc;
    pc.SetTime(23, 59, 58, 99);
    const SimRegisters time = Call(pc, 0x21, Ax(0x2C00));
    // Hour and minute are in CH and CL, 23 and 59 being 0x17 and 0x3B; seconds and hundredths
    // follow in DX as 0x3A and 0x63.
    EXPECT_EQ(time.Cx(), 0x173B);
    EXPECT_EQ(time.Dx(), 0x3A63);

    EXPECT_EQ(pc.Vector(0x08), SimPc::BiosTimerAddress);
    // AL is the vector number and DS:DX the new handler; function 35h returns it in ES:BX.
    SimRegisters set = Ax(0x2508);
    set.Ds = 0x1234;
    set.SetDx(0x5678);
    Call(pc, 0x21, set);
    const SimRegisters get = Call(pc, 0x21, Ax(0x3508));
    EXPECT_EQ(get.Es, 0x1234);
    EXPECT_EQ(get.Bx(), 0x5678);
    // Four bytes for each vector from address 0, offset before segment, so vector 8 starts at
    // 0x20.
    EXPECT_EQ(pc.Word(0x08 * 4), 0x5678);
    EXPECT_EQ(pc.Word(0x08 * 4 + 2), 0x1234);
}

TEST(SimDos, RecordsHowTheProgramEnded) {
    SimPc resident;
    SimRegisters stay = Ax(0x3100);
    // DX is the number of paragraphs to keep and AL the exit code.
    stay.SetDx(0x0163);
    Call(resident, 0x21, stay);
    EXPECT_EQ(resident.End().How, ProgramEnd::Kind::StayedResident);
    EXPECT_EQ(resident.End().ExitCode, 0);
    EXPECT_EQ(resident.End().ParagraphsKept, 0x0163);

    SimPc ended;
    // An end is recorded only when the program asks for one.
    EXPECT_EQ(ended.End().How, ProgramEnd::Kind::StillRunning);
    Call(ended, 0x21, Ax(0x4C01));
    EXPECT_EQ(ended.End().How, ProgramEnd::Kind::Terminated);
    EXPECT_EQ(ended.End().ExitCode, 1);
}

TEST(SimDos, CapturesStandardOutput) {
    SimPc pc;
    const std::string text = "hi$";
    // Linear address 0x20000 is 0x2000:0000, the DS:DX given to the calls below.
    for (std::size_t i = 0; i < text.size(); ++i) pc.SetByte(0x20000 + uint32_t(i), uint8_t(text[i]));
    SimRegisters r = Ax(0x0200);
    r.SetDx('>');
    Call(pc, 0x21, r);
    // Function 09h stops at the $ and does not print it.
    r = Ax(0x0900);
    r.Ds = 0x2000;
    r.SetDx(0);
    Call(pc, 0x21, r);
    r = Ax(0x4000);
    r.Ds = 0x2000;
    // Handle 1 is standard output; CX limits the write to two bytes, so the $ stays out here too.
    r.SetBx(1);
    r.SetCx(2);
    r.SetDx(0);
    Call(pc, 0x21, r);
    EXPECT_EQ(pc.StandardOutput(), ">hihi");
}

TEST(SimBios, TimerHandlerCountsTicksToMidnightAndAcknowledges) {
    SimPc pc;
    // The last tick of the day: the next one must start again at 0 and set the overflow flag, not
    // count to 0x1800B0.
    pc.Bios().TimerTicks = 0x1800AF;
    pc.BiosTimerHandler();
    EXPECT_EQ(uint32_t(pc.Bios().TimerTicks), 0u);
    EXPECT_EQ(pc.Bios().TimerOverflow, 1);
    pc.BiosTimerHandler();
    EXPECT_EQ(uint32_t(pc.Bios().TimerTicks), 1u);
    // Both ticks are acknowledged, the one at midnight included.
    EXPECT_EQ(pc.TimerAcknowledgements(), 2u);
}

TEST(SimPrefix, HoldsTheCommandTailAndTheBlockEnd) {
    SimPc pc;
    pc.BuildPrefix(0x1000, " 1 2 3", 0x0163);
    // The word at offset 2 is the segment just past the block: 0x1000 + 0x163.
    EXPECT_EQ(pc.Word(0x10002), 0x1163);
    EXPECT_EQ(pc.Byte(0x10080), 6);
    EXPECT_EQ(pc.Byte(0x10081), ' ');
    EXPECT_EQ(pc.Byte(0x10086), '3');
    // A carriage return ends the tail and is not counted in the length byte at offset 0x80.
    EXPECT_EQ(pc.Byte(0x10087), 0x0D);
    EXPECT_EQ(pc.PrefixSegment(), 0x1000);
    // The tail has the bytes from 0x81 to 0xFF, 127 in all, so 128 characters are refused and not
    // cut.
    EXPECT_THROW(pc.BuildPrefix(0x1000, std::string(128, 'x'), 0x0163), std::length_error);
}

}  // namespace
