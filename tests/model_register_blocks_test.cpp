// The two register blocks every peripheral model shares, run over each model
// through the MCU's bus: the CPU interrupt block (RIS, IMASK, MIS, IIDX
// taking the lowest pending source off, ISET and ICLR reading 0 so that
// DriverLib's `ICLR |= mask` clears only the mask, the model's interrupt line
// following MIS) and the power/reset block (keyed PWREN and RSTCTL, STAT's
// reset flag). A model that decodes either block its own way fails here.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "mcu/mcu.h"
#include "mcu/unimplemented.h"
#include "regs/adc12.h"
#include "regs/dma.h"
#include "regs/gpio.h"
#include "regs/memory_map.h"
#include "regs/scs.h"
#include "regs/timer.h"
#include "support/powered_peripherals.h"
#include "support/silent_input.h"

namespace {

using namespace vboard;
namespace cpu_int = mspm0::cpu_int;
namespace gprcm = mspm0::gprcm;

using vboard::testing::SilentInput;

// A model with a CPU interrupt block: two sources it can raise (the lower
// first), its NVIC line, and, for one with a power/reset block, a register
// of its own that a reset returns to 0.
struct Model {
    const char *name;
    uint32_t base;
    int irq;
    uint32_t low_source;
    uint32_t high_source;
    bool has_power_block;
    uint32_t probe_offset;
    uint32_t probe_value;
};

const Model kModels[] = {
    {"GPIOA", mspm0::GPIOA_BASE, GpioPort::kIrq, 1u << 3, 1u << 22, true, mspm0::gpio::DOE31_0, 1u << 6},
    {"TIMG0", mspm0::TIMG0_BASE, kTimg0.irq, mspm0::timer::INT_Z, mspm0::timer::INT_L, true, mspm0::timer::LOAD, 99},
    {"TIMG1", mspm0::TIMG1_BASE, kTimg1.irq, mspm0::timer::INT_Z, mspm0::timer::INT_L, true, mspm0::timer::LOAD, 99},
    {"TIMG2", mspm0::TIMG2_BASE, kTimg2.irq, mspm0::timer::INT_Z, mspm0::timer::INT_L, true, mspm0::timer::LOAD, 99},
    {"TIMG4", mspm0::TIMG4_BASE, kTimg4.irq, mspm0::timer::INT_Z, mspm0::timer::INT_L, true, mspm0::timer::LOAD, 99},
    {"ADC0", mspm0::ADC0_BASE, Adc12::kIrq, mspm0::adc12::INT_DMADONE, mspm0::adc12::INT_MEMRESIFG0, true,
     mspm0::adc12::SCOMP0, 10},
    {"DMA", mspm0::DMA_BASE, Dma::kIrq, 1u << 0, 1u << 1, false, 0, 0},
};

void PrintTo(const Model &m, std::ostream *os) { *os << m.name; }

std::string model_name(const ::testing::TestParamInfo<Model> &info) { return info.param.name; }

uint32_t index_of(uint32_t source) { return static_cast<uint32_t>(__builtin_ctz(source)) + 1u; }

class BlockFixture {
protected:
    explicit BlockFixture(const Model &model) : m(model) {
        // Port A reaches the NVIC through interrupt group 1; in this reading
        // of the group the line is the port's MIS, as every other model's is.
        mcu.cpuss().set_group_line(GroupLine::kPortLevel);
        vboard::testing::power_up_peripherals(mcu);
    }

    uint32_t read(uint32_t offset) { return mcu.read32(m.base + offset); }
    void write(uint32_t offset, uint32_t value) { mcu.write32(m.base + offset, value); }
    // The model's line at the NVIC.
    bool line_high() {
        mcu.write32(mspm0::scs::NVIC_ICPR, 1u << m.irq);  // a cleared pending bit comes back while the line is high
        return (mcu.read32(mspm0::scs::NVIC_ISPR) >> m.irq) & 1u;
    }

    const Model &m;
    MainFlash flash;
    SilentInput input;
    Mcu mcu{flash, input};
};

class InterruptBlock : public BlockFixture, public ::testing::TestWithParam<Model> {
protected:
    InterruptBlock() : BlockFixture(GetParam()) {}
};

TEST_P(InterruptBlock, MisIsTheRaisedSourcesTheMaskSelectsAndDrivesTheLine) {
    write(cpu_int::ISET, m.low_source | m.high_source);
    EXPECT_EQ(read(cpu_int::RIS), m.low_source | m.high_source);
    EXPECT_EQ(read(cpu_int::MIS), 0u);
    EXPECT_FALSE(line_high()) << "nothing unmasked";
    write(cpu_int::IMASK, read(cpu_int::IMASK) | m.high_source);  // DriverLib's enableInterrupt
    EXPECT_EQ(read(cpu_int::IMASK), m.high_source);
    EXPECT_EQ(read(cpu_int::MIS), m.high_source);
    EXPECT_TRUE(line_high());
    write(cpu_int::IMASK, read(cpu_int::IMASK) & ~m.high_source);  // DriverLib's disableInterrupt
    EXPECT_EQ(read(cpu_int::MIS), 0u);
    EXPECT_EQ(read(cpu_int::RIS), m.low_source | m.high_source) << "masking clears nothing";
    EXPECT_FALSE(line_high());
}

TEST_P(InterruptBlock, IidxGivesTheLowestPendingSourceAndTakesItOff) {
    write(cpu_int::IMASK, m.low_source | m.high_source);
    write(cpu_int::ISET, m.high_source);
    write(cpu_int::ISET, m.low_source);
    EXPECT_EQ(read(cpu_int::IIDX), index_of(m.low_source));
    EXPECT_EQ(read(cpu_int::RIS), m.high_source);
    EXPECT_TRUE(line_high());
    EXPECT_EQ(read(cpu_int::IIDX), index_of(m.high_source));
    EXPECT_EQ(read(cpu_int::RIS), 0u);
    EXPECT_FALSE(line_high());
    EXPECT_EQ(read(cpu_int::IIDX), 0u) << "none pending";
}

TEST_P(InterruptBlock, IidxPassesOverAMaskedSourceAndLeavesItRaised) {
    write(cpu_int::IMASK, m.high_source);
    write(cpu_int::ISET, m.low_source | m.high_source);
    EXPECT_EQ(read(cpu_int::IIDX), index_of(m.high_source));
    EXPECT_EQ(read(cpu_int::IIDX), 0u);
    EXPECT_EQ(read(cpu_int::RIS), m.low_source);
}

TEST_P(InterruptBlock, IsetAndIclrReadZeroSoAReadModifyWriteTouchesOnlyTheMask) {
    write(cpu_int::IMASK, m.low_source | m.high_source);
    write(cpu_int::ISET, read(cpu_int::ISET) | m.low_source);
    write(cpu_int::ISET, read(cpu_int::ISET) | m.high_source);
    EXPECT_EQ(read(cpu_int::ISET), 0u);
    EXPECT_EQ(read(cpu_int::ICLR), 0u);
    write(cpu_int::ICLR, read(cpu_int::ICLR) | m.high_source);  // DriverLib's clearInterruptStatus
    EXPECT_EQ(read(cpu_int::RIS), m.low_source);
    EXPECT_TRUE(line_high());
    write(cpu_int::ICLR, m.low_source);
    EXPECT_EQ(read(cpu_int::RIS), 0u);
    EXPECT_FALSE(line_high());
}

TEST_P(InterruptBlock, AStoreToAReadOnlyRegisterIsReportedAndChangesNothing) {
    std::vector<uint32_t> reported;
    const UnimplementedHandler previous =
        set_unimplemented_handler([&reported](const UnimplementedAccess &a) { reported.push_back(a.address); });
    write(cpu_int::IMASK, m.high_source);
    write(cpu_int::ISET, m.high_source);
    for (const uint32_t offset : {cpu_int::IIDX, cpu_int::RIS, cpu_int::MIS}) {
        write(offset, 0u);
    }
    set_unimplemented_handler(previous);
    EXPECT_EQ(reported, (std::vector<uint32_t>{m.base + cpu_int::IIDX, m.base + cpu_int::RIS, m.base + cpu_int::MIS}));
    EXPECT_EQ(read(cpu_int::RIS), m.high_source);
    EXPECT_TRUE(line_high());
}

INSTANTIATE_TEST_SUITE_P(EveryModel, InterruptBlock, ::testing::ValuesIn(kModels), model_name);

// A store to RSTCTL: only with the key and RESETASSERT does it reset the
// peripheral; RESETSTKYCLR with the key clears the flag STAT keeps of it.
struct ResetCase {
    const char *name;
    uint32_t value;
    bool resets;
    uint32_t stat_after;  // STAT after the store, when a keyed reset came before
};

const std::vector<ResetCase> kResets = {
    {"keyed_reset", gprcm::RSTCTL_KEY | gprcm::RSTCTL_RESETASSERT, true, gprcm::STAT_RESETSTKY},
    // DriverLib's DL_*_reset: the reset comes after the clear it carries.
    {"keyed_reset_clearing_the_flag", gprcm::RSTCTL_KEY | gprcm::RSTCTL_RESETSTKYCLR | gprcm::RSTCTL_RESETASSERT, true,
     gprcm::STAT_RESETSTKY},
    {"wrong_key_is_refused", 0xA1000000u | gprcm::RSTCTL_RESETSTKYCLR | gprcm::RSTCTL_RESETASSERT, false,
     gprcm::STAT_RESETSTKY},
    {"key_without_assert_resets_nothing", gprcm::RSTCTL_KEY, false, gprcm::STAT_RESETSTKY},
    {"keyed_flag_clear_only", gprcm::RSTCTL_KEY | gprcm::RSTCTL_RESETSTKYCLR, false, 0u},
};

void PrintTo(const ResetCase &c, std::ostream *os) { *os << c.name; }

std::vector<Model> powered_models() {
    std::vector<Model> models;
    for (const Model &m : kModels) {
        if (m.has_power_block) {
            models.push_back(m);
        }
    }
    return models;
}

// A case of `Case` on one model with a power/reset block.
template <typename Case>
class OnPoweredModel : public BlockFixture, public ::testing::TestWithParam<std::tuple<Model, Case>> {
public:
    static auto every_case(const std::vector<Case> &cases) {
        return ::testing::Combine(::testing::ValuesIn(powered_models()), ::testing::ValuesIn(cases));
    }
    static std::string name(const ::testing::TestParamInfo<std::tuple<Model, Case>> &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    }

protected:
    OnPoweredModel() : BlockFixture(std::get<0>(this->GetParam())), c(std::get<1>(this->GetParam())) {}

    const Case &c;
};

using PowerBlock = OnPoweredModel<ResetCase>;

TEST_P(PowerBlock, ResetsOnlyWithTheKeyAndAssertAndKeepsTheFlagUntilCleared) {
    EXPECT_EQ(read(gprcm::STAT), 0u) << "no reset since power-on";
    write(gprcm::RSTCTL, gprcm::RSTCTL_KEY | gprcm::RSTCTL_RESETASSERT);
    EXPECT_EQ(read(gprcm::STAT), gprcm::STAT_RESETSTKY);
    write(m.probe_offset, m.probe_value);
    write(cpu_int::IMASK, m.high_source);
    write(cpu_int::ISET, m.high_source);
    write(gprcm::RSTCTL, c.value);
    EXPECT_EQ(read(m.probe_offset), c.resets ? 0u : m.probe_value);
    EXPECT_EQ(read(cpu_int::RIS), c.resets ? 0u : m.high_source);
    EXPECT_EQ(line_high(), !c.resets);
    EXPECT_EQ(read(gprcm::STAT), c.stat_after);
    EXPECT_EQ(read(gprcm::RSTCTL), 0u) << "write-only";
    EXPECT_EQ(read(gprcm::PWREN), gprcm::PWREN_ENABLE) << "a reset leaves the power on";
}

INSTANTIATE_TEST_SUITE_P(EveryPoweredModel, PowerBlock, PowerBlock::every_case(kResets), PowerBlock::name);

// PWREN takes a store only with its key; it reads back the enable bit alone.
struct PowerCase {
    const char *name;
    uint32_t value;
    uint32_t reads;
};

const std::vector<PowerCase> kPowerStores = {
    {"keyed_off", gprcm::PWREN_KEY, 0u},
    {"unkeyed_off_is_ignored", 0u, gprcm::PWREN_ENABLE},
    {"wrong_key_is_ignored", gprcm::RSTCTL_KEY, gprcm::PWREN_ENABLE},
    {"keyed_on", gprcm::PWREN_KEY | gprcm::PWREN_ENABLE, gprcm::PWREN_ENABLE},
};

void PrintTo(const PowerCase &c, std::ostream *os) { *os << c.name; }

using PowerEnable = OnPoweredModel<PowerCase>;

TEST_P(PowerEnable, TakesAStoreOnlyWithItsKey) {
    EXPECT_EQ(read(gprcm::PWREN), gprcm::PWREN_ENABLE);
    write(gprcm::PWREN, c.value);
    EXPECT_EQ(read(gprcm::PWREN), c.reads);
}

INSTANTIATE_TEST_SUITE_P(EveryPoweredModel, PowerEnable, PowerEnable::every_case(kPowerStores), PowerEnable::name);

// Until its power is on and the power-up delay has passed, a peripheral's
// registers do nothing and every access to them is reported; its power/reset
// block alone answers. Switching the power off loses the registers.
class PowerGate : public ::testing::TestWithParam<Model> {
protected:
    PowerGate() : m(GetParam()) {
        previous_ = set_unimplemented_handler([this](const UnimplementedAccess &a) {
            EXPECT_TRUE(a.unpowered) << std::hex << a.address;
            reported.push_back(a.address);
        });
    }
    ~PowerGate() override { set_unimplemented_handler(previous_); }

    uint32_t read(uint32_t offset) { return mcu.read32(m.base + offset); }
    void write(uint32_t offset, uint32_t value) { mcu.write32(m.base + offset, value); }
    void power(bool on) { write(gprcm::PWREN, gprcm::PWREN_KEY | (on ? gprcm::PWREN_ENABLE : 0u)); }

    const Model &m;
    MainFlash flash;
    SilentInput input;
    Mcu mcu{flash, input};
    std::vector<uint32_t> reported;

private:
    UnimplementedHandler previous_;
};

TEST_P(PowerGate, RegistersAnswerFromTheEndOfThePowerUpDelayUntilThePowerGoesOff) {
    const uint32_t probe = m.base + m.probe_offset;
    write(m.probe_offset, m.probe_value);
    write(cpu_int::ISET, m.high_source);
    EXPECT_EQ(reported, (std::vector<uint32_t>{probe, m.base + cpu_int::ISET})) << "before power-up";
    power(true);
    mcu.advance_to(mcu.now() + GprcmBlock::kPowerUpDelay - 1);
    EXPECT_EQ(read(m.probe_offset), 0u);
    EXPECT_EQ(reported.size(), 3u) << "inside the power-up delay";
    mcu.advance_to(mcu.now() + 1);
    EXPECT_EQ(read(m.probe_offset), 0u) << "the stores before power-up were not kept";
    EXPECT_EQ(read(cpu_int::RIS), 0u);
    write(m.probe_offset, m.probe_value);
    EXPECT_EQ(read(m.probe_offset), m.probe_value);
    EXPECT_EQ(reported.size(), 3u) << "powered up";
    power(false);
    EXPECT_EQ(read(gprcm::PWREN), 0u);
    EXPECT_EQ(read(m.probe_offset), 0u);
    EXPECT_EQ(reported.size(), 4u) << "powered off";
    power(true);
    mcu.advance_to(mcu.now() + GprcmBlock::kPowerUpDelay);
    EXPECT_EQ(read(m.probe_offset), 0u) << "lost with the power";
}

INSTANTIATE_TEST_SUITE_P(EveryPoweredModel, PowerGate, ::testing::ValuesIn(powered_models()), model_name);

TEST(PowerOnReset, LeavesEveryPeripheralUnpowered) {
    MainFlash flash;
    SilentInput input;
    Mcu mcu{flash, input};
    for (const Model &m : powered_models()) {
        EXPECT_EQ(mcu.read32(m.base + gprcm::PWREN), 0u) << m.name;
    }
}

}  // namespace
