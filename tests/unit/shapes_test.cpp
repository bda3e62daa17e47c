#include "fab/shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <utility>

#include "base/workers.h"
#include "fab/contacts.h"
#include "fab/geometry.h"
#include "fab/nets.h"
#include "fab/outline.h"
#include "layout/board.h"

namespace velmora::fab {
namespace {

Shape Stroke(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, uint8_t side = kBottom,
             ShapeKind kind = ShapeKind::Track) {
    return {x1, y1, x2, y2, width, kind, side, 0};
}

TEST(Geometry, GapsCompareExactlyAtTheLimit) {
    struct Case {
        const char* what;
        Round a, b;
        int64_t gap;
        int expected;
    };
    const Case cases[] = {
        // Parallel strokes 1000 apart, widths 400 and 200: edges 700 apart.
        {"parallel at the limit", {0, 0, 5000, 0, 400}, {0, 1000, 5000, 1000, 200}, 700, 0},
        {"parallel just inside", {0, 0, 5000, 0, 400}, {0, 1000, 5000, 1000, 200}, 701, -1},
        {"parallel just outside", {0, 0, 5000, 0, 400}, {0, 1000, 5000, 1000, 200}, 699, 1},
        // Discs 3-4-5 apart (5000), radii 1000 and 1500: edges 2500 apart.
        {"discs on a slant", {0, 0, 0, 0, 2000}, {3000, 4000, 3000, 4000, 3000}, 2500, 0},
        {"discs touching", {0, 0, 0, 0, 5000}, {3000, 4000, 3000, 4000, 5000}, 0, 0},
        // A disc beside a diagonal stroke: the axis distance is 1000 * sqrt(2)
        // (1414.21...), so with width 0 it is inside 1415 and outside 1414.
        {"diagonal inside", {0, 0, 4000, 4000, 0}, {2000, 0, 2000, 0, 0}, 1415, -1},
        {"diagonal outside", {0, 0, 4000, 4000, 0}, {2000, 0, 2000, 0, 0}, 1414, 1},
        {"crossing strokes", {0, 0, 4000, 4000, 10}, {0, 4000, 4000, 0, 10}, 0, -1},
        // End to end beyond the end: 300 apart on the same line.
        {"collinear beyond the end", {0, 0, 1000, 0, 100}, {1300, 0, 2000, 0, 100}, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CompareGap(c.a, c.b, c.gap), c.expected);
        EXPECT_EQ(CompareGap(c.b, c.a, c.gap), c.expected);
    }
}

// The grid names every pair within the margin whose sides meet, as
// comparing every pair with every other does, on random small boards of
// strokes and discs on the four sides.
// Each of `count` shapes' group by a test of every pair: the lowest shape
// of those joined to it.
template <typename Joined>
std::vector<uint32_t> GroupsOfEveryPair(std::size_t count, Joined&& joined) {
    std::vector<uint32_t> parent(count);
    for (uint32_t n = 0; n < count; ++n) parent[n] = n;
    auto root = [&](uint32_t n) {
        while (parent[n] != n) n = parent[n];
        return n;
    };
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t j = i + 1; j < count; ++j)
            if (joined(i, j)) {
                const uint32_t ri = root(i), rj = root(j);
                parent[std::max(ri, rj)] = std::min(ri, rj);
            }
    std::vector<uint32_t> groups(count);
    for (uint32_t n = 0; n < count; ++n) groups[n] = root(n);
    return groups;
}

TEST(ShapeGrid, CandidatePairsCoverEveryPairWithinTheMargin) {
    std::mt19937 random(7);
    for (int board = 0; board < 200; ++board) {
        SCOPED_TRACE(board);
        const int count = 2 + static_cast<int>(random() % 60);
        const int32_t span = 1000 + static_cast<int32_t>(random() % 40000);
        std::vector<Shape> shapes;
        for (int n = 0; n < count; ++n) {
            auto at = [&] { return static_cast<int32_t>(random() % static_cast<uint32_t>(span)); };
            const int32_t x = at(), y = at();
            const bool disc = random() % 3 == 0, longOne = random() % 8 == 0;
            const int32_t reach = longOne ? span : span / 8 + 1;
            auto near = [&](int32_t v) {
                return v + static_cast<int32_t>(random() % static_cast<uint32_t>(2 * reach)) -
                       reach;
            };
            const auto side = static_cast<uint8_t>(random() % 4);
            shapes.push_back(
                disc ? Stroke(x, y, x, y, static_cast<int32_t>(random() % 3000), side)
                     : Stroke(x, y, near(x), near(y), static_cast<int32_t>(random() % 800), side));
        }
        const int64_t margin = static_cast<int64_t>(random() % 1000);
        std::multiset<std::pair<uint32_t, uint32_t>> named;
        const ShapeGrid grid(shapes, margin);
        ShapeGrid::Scratch scratch;
        for (std::size_t row = 0; row < grid.Rows(); ++row)
            grid.PairsInRow(row, scratch, [&](const auto& ea, const auto& eb) {
                const uint32_t a = ea.shape, b = eb.shape;
                if (CompareGap(shapes[a].AsRound(), shapes[b].AsRound(), margin) <= 0)
                    named.insert({a, b});
            });
        std::multiset<std::pair<uint32_t, uint32_t>> expected;
        for (uint32_t a = 0; a < shapes.size(); ++a)
            for (uint32_t b = a + 1; b < shapes.size(); ++b)
                if (SidesMeet(shapes[a].side, shapes[b].side) &&
                    CompareGap(shapes[a].AsRound(), shapes[b].AsRound(), margin) <= 0)
                    expected.insert({a, b});
        EXPECT_EQ(std::set(named.begin(), named.end()), std::set(expected.begin(), expected.end()));
    }
}

// Fills on a few lines of both sides, lying over and beside each other,
// some drawn twice: the fills that touch are one group, as a test of every
// pair says, and what is found is the same at any number of threads and
// whatever the parts of the search.
TEST(Contacts, FillsThatTouchAreOneGroupAtAnyThreads) {
    std::mt19937 random(11);
    for (int board = 0; board < 60; ++board) {
        SCOPED_TRACE(board);
        BoardShapes b;
        auto& s = b.shapes;
        const int count = 20 + static_cast<int>(random() % 400);
        auto pick = [&](uint32_t n) { return static_cast<int32_t>(random() % n); };
        for (uint8_t side : {kBottom, kTop}) {
            b.begin[side == kBottom ? kBottomCopper : kTopCopper] = s.size();
            for (int n = 0; n < count; ++n) {
                if (!s.empty() && pick(10) == 0) {  // drawn again
                    Shape again =
                        s[static_cast<std::size_t>(pick(static_cast<uint32_t>(s.size())))];
                    again.side = side;
                    s.push_back(again);
                    continue;
                }
                const int32_t line = 1000 * pick(12), from = pick(30000),
                              to = from + 1 + pick(4000);
                const int32_t width = 200 + 100 * (line / 1000 % 3);  // one for each line
                s.push_back(pick(2) ? Stroke(from, line, to, line, width, side, ShapeKind::Fill)
                                    : Stroke(line, from, line, to, width, side, ShapeKind::Fill));
            }
        }
        b.begin[kPlated] = b.begin[kNonPlated] = b.begin[kOutline] = b.begin[kGroups] = s.size();
        const std::vector<uint32_t> expected =
            GroupsOfEveryPair(s.size(), [&](uint32_t i, uint32_t j) {
                return s[i].side == s[j].side && CompareGap(s[i].AsRound(), s[j].AsRound(), 0) <= 0;
            });
        Workers one(1);
        const Contacts alone = FindContacts(b, {127, 200, 300}, one);
        EXPECT_EQ(alone.group, expected);
        // A run takes in every fill of its line that overlaps or meets it:
        // two that stand for themselves lie apart.
        auto way = [](const Shape& f) {
            return f.y1 == f.y2 ? std::pair{f.y1, 0} : std::pair{f.x1, 1};
        };
        auto span = [](const Shape& f) {
            return f.y1 == f.y2 ? std::pair{std::min(f.x1, f.x2), std::max(f.x1, f.x2)}
                                : std::pair{std::min(f.y1, f.y2), std::max(f.y1, f.y2)};
        };
        for (uint32_t i = 0; i < s.size(); ++i)
            for (uint32_t j = i + 1; j < s.size(); ++j) {
                if (alone.copy[i] || alone.copy[j] || s[i].side != s[j].side ||
                    s[i].width != s[j].width || way(s[i]) != way(s[j]))
                    continue;
                const auto [f1, t1] = span(alone.Measured(s, i));
                const auto [f2, t2] = span(alone.Measured(s, j));
                EXPECT_TRUE(t1 < f2 || t2 < f1) << i << " " << j;
            }
        // Parts of the rows' search down to a row each.
        for (const auto& [threads, entriesInPart] :
             {std::pair{3, kEntriesInRowPart}, std::pair{8, kEntriesInRowPart},
              std::pair{3, std::size_t{1}}, std::pair{8, std::size_t{5}}}) {
            SCOPED_TRACE(threads);
            SCOPED_TRACE(entriesInPart);
            Workers workers(threads);
            const Contacts shared = FindContacts(b, {127, 200, 300}, workers, entriesInPart);
            EXPECT_EQ(shared.group, alone.group);
            EXPECT_EQ(shared.copy, alone.copy);
            EXPECT_EQ(shared.nearCopper, alone.nearCopper);
            EXPECT_EQ(shared.marks, alone.marks);
            ASSERT_EQ(shared.runs.size(), alone.runs.size());
            auto ends = [](const Shape& run) { return std::array{run.x1, run.y1, run.x2, run.y2}; };
            for (std::size_t r = 0; r < alone.runs.size(); ++r) {
                EXPECT_EQ(shared.runs[r].first, alone.runs[r].first);
                EXPECT_EQ(ends(shared.runs[r].second), ends(alone.runs[r].second));
            }
        }
    }
}

// A random board of tracks, lands, auxiliary lands and holes of both sides,
// with fills or without, many on a few lines so that they lie along and
// over each other, and up to `edges` outline strokes.
BoardShapes RandomCopperBoard(std::mt19937& random, bool fills, uint32_t edges) {
    BoardShapes b;
    auto& s = b.shapes;
    auto pick = [&](uint32_t n) { return static_cast<int32_t>(random() % n); };
    // Coordinates on a coarse grid half of the time, so that ends meet exactly.
    auto at = [&] { return pick(2) ? 500 * pick(12) : pick(6000); };
    const int count = 5 + pick(60);
    for (uint8_t side : {kBottom, kTop}) {
        b.begin[side == kBottom ? kBottomCopper : kTopCopper] = s.size();
        for (int n = 0; n < count; ++n) {
            const int32_t x = at(), y = at(), width = 100 + 50 * pick(10);
            switch (pick(6)) {
                case 0:
                    s.push_back(Stroke(x, y, x, y, 2 * width, side, ShapeKind::Land));
                    break;
                case 1:
                    s.push_back(Stroke(x, y, x, y, width, side, ShapeKind::AuxiliaryLand));
                    break;
                case 2:
                    s.push_back(Stroke(x, y, x + pick(3000), y, width, side,
                                       fills ? ShapeKind::Fill : ShapeKind::Track));
                    break;
                case 3:
                    s.push_back(Stroke(x, y, x, y, width, side));
                    break;  // a point
                default:
                    s.push_back(pick(2) ? Stroke(x, y, pick(2) ? x : at(), at(), width, side)
                                        : Stroke(x, y, at(), pick(2) ? y : at(), width, side));
            }
        }
    }
    b.begin[kPlated] = s.size();
    for (int n = pick(6); n > 0; --n) {
        const int32_t x = at(), y = at();
        s.push_back(Stroke(x, y, x, y, 300 + pick(900), kBothSides, ShapeKind::PlatedHole));
    }
    b.begin[kNonPlated] = s.size();
    for (int n = pick(6); n > 0; --n) {
        // Some on a land's centre, which is the hole's own.
        const Shape& land = s[static_cast<std::size_t>(pick(static_cast<uint32_t>(count)))];
        const int32_t x = pick(2) ? land.x1 : at(), y = pick(2) ? land.y1 : at();
        s.push_back(Stroke(x, y, x, y, 300 + pick(900), kBothSides, ShapeKind::PlainHole));
    }
    b.begin[kOutline] = s.size();
    for (int n = edges ? pick(edges + 1) : 0; n > 0; --n) {
        const int32_t x1 = at(), y1 = at(), x2 = at(), y2 = at();
        s.push_back(Stroke(x1, y1, x2, y2, 0, kNoSide, ShapeKind::Edge));
    }
    b.begin[kGroups] = s.size();
    return b;
}

// Tracks, fills, lands, auxiliary lands and holes of both sides, many on a
// few lines so that they lie along and over each other: a track's end is
// marked where its end touches other copper of its side (no auxiliary land)
// or a hole, a non-plated hole where copper of a side but its own centred
// land reaches it, and copper that touches is one group, as a test of every
// pair says.
TEST(Contacts, TrackEndsAndReachedHolesAreThoseATestOfEveryPairFinds) {
    std::mt19937 random(23);
    for (int board = 0; board < 150; ++board) {
        SCOPED_TRACE(board);
        BoardShapes b = RandomCopperBoard(random, true, 0);
        auto& s = b.shapes;

        std::vector<uint8_t> marks(s.size(), 0);
        auto touch = [](const Round& p, const Shape& q) {
            return CompareGap(p, q.AsRound(), 0) <= 0;
        };
        for (uint32_t i = 0; i < s.size(); ++i)
            for (uint32_t j = 0; j < s.size(); ++j) {
                if (i == j || !SidesMeet(s[i].side, s[j].side) || !touch(s[i].AsRound(), s[j]))
                    continue;
                if (s[i].kind == ShapeKind::Track && s[j].kind != ShapeKind::AuxiliaryLand) {
                    const bool point = s[i].x1 == s[i].x2 && s[i].y1 == s[i].y2;
                    if (touch({s[i].x1, s[i].y1, s[i].x1, s[i].y1, s[i].width}, s[j]))
                        marks[i] |= point ? 3 : 1;
                    if (touch({s[i].x2, s[i].y2, s[i].x2, s[i].y2, s[i].width}, s[j]))
                        marks[i] |= 2;
                }
                const bool ownLand =
                    s[i].kind == ShapeKind::Land && s[i].x1 == s[j].x1 && s[i].y1 == s[j].y1;
                if (s[j].kind == ShapeKind::PlainHole && s[i].Copper() && !ownLand)
                    marks[j] |= static_cast<uint8_t>(1u << s[i].side);
            }
        // Copper joins copper of its side and plated holes.
        auto joins = [&](const Shape& p, const Shape& q) {
            return p.Copper() && (q.Copper() || q.kind == ShapeKind::PlatedHole);
        };
        const std::vector<uint32_t> groups =
            GroupsOfEveryPair(s.size(), [&](uint32_t i, uint32_t j) {
                return SidesMeet(s[i].side, s[j].side) &&
                       (joins(s[i], s[j]) || joins(s[j], s[i])) && touch(s[i].AsRound(), s[j]);
            });
        for (const auto& [threads, entriesInPart] :
             {std::pair{1, kEntriesInRowPart}, std::pair{4, std::size_t{3}}}) {
            Workers workers(threads);
            const Contacts found = FindContacts(b, {127, 200, 300}, workers, entriesInPart);
            EXPECT_EQ(found.marks, marks);
            EXPECT_EQ(found.group, groups);
        }
    }
}

// A small board: two pads joined by a track on the bottom, a fill touching
// the track's middle, a lone track on the top, a plated hole whose top land
// meets that track.
struct SmallBoard {
    Board board;
    BoardShapes shapes;

    SmallBoard() {
        auto& s = shapes.shapes;
        shapes.begin[kBottomCopper] = s.size();
        s.push_back(Stroke(0, 0, 0, 0, 1500, kBottom, ShapeKind::Land));  // 0 pad of record 1
        s.push_back(Stroke(10000, 0, 10000, 0, 1500, kBottom, ShapeKind::Land));    // 1 record 2
        s.push_back(Stroke(0, 0, 10000, 0, 300));                                   // 2 joins them
        s.push_back(Stroke(5000, 200, 5000, 3000, 300, kBottom, ShapeKind::Fill));  // 3 touches 2
        s.push_back(Stroke(0, 5000, 4000, 5000, 300));                              // 4 alone
        shapes.begin[kTopCopper] = s.size();
        s.push_back(Stroke(20000, 0, 20000, 0, 1500, kTop, ShapeKind::Land));  // 5 record 3
        s.push_back(Stroke(20000, 0, 25000, 0, 300, kTop));                    // 6
        shapes.begin[kPlated] = s.size();
        s.push_back(Stroke(20000, 0, 20000, 0, 800, kBothSides, ShapeKind::PlatedHole));  // 7
        shapes.begin[kNonPlated] = shapes.begin[kOutline] = shapes.begin[kGroups] = s.size();
        shapes.ofRecord.resize(4);
        shapes.ofRecord[1].land[0] = 0;
        shapes.ofRecord[2].land[0] = 1;
        shapes.ofRecord[3].land[1] = 5;
        shapes.ofRecord[3].hole = 7;
        board.padNames = {{"R1-2", 2}, {"R1-1", 1}, {"TP1", 3}};
    }
};

// Copper near copper of another group, copper near a non-plated hole (its
// own centred land aside) and what comes near an edge are named as a test
// of every pair says, and alike at any threads and parts of the search.
TEST(Contacts, NearPairsAreThoseATestOfEveryPairFinds) {
    std::mt19937 random(41);
    for (int board = 0; board < 300; ++board) {
        SCOPED_TRACE(board);
        BoardShapes b = RandomCopperBoard(random, false, 6);
        const std::vector<Shape>& s = b.shapes;
        auto pick = [&](uint32_t n) { return static_cast<int32_t>(random() % n); };
        const ContactLimits limits{127 + pick(400), 200 + pick(400), 300 + pick(400)};
        Workers one(1);
        const Contacts alone = FindContacts(b, limits, one);
        std::set<std::pair<uint32_t, uint32_t>> copper, hole, edge;
        for (uint32_t i = 0; i < s.size(); ++i)
            for (uint32_t j = 0; j < s.size(); ++j) {
                if (i == j || alone.copy[i] || alone.copy[j] ||
                    (!s[i].Copper() && s[i].side != kBothSides))
                    continue;
                const Round a = s[i].AsRound(), c = s[j].AsRound();
                if (s[i].Copper() && s[j].side == s[i].side && i < j &&
                    alone.group[i] != alone.group[j] && CompareGap(a, c, 0) > 0 &&
                    CompareGap(a, c, limits.copper) < 0)
                    copper.insert({i, j});
                const bool ownLand =
                    s[i].kind == ShapeKind::Land && s[i].x1 == s[j].x1 && s[i].y1 == s[j].y1;
                if (s[i].Copper() && s[j].kind == ShapeKind::PlainHole && !ownLand &&
                    CompareGap(a, c, limits.plainHole) < 0)
                    hole.insert({i, j});
                if (s[j].side == kNoSide && CompareGap(a, c, s[i].Copper() ? limits.edge : 0) < 0)
                    edge.insert({i, j});
            }
        std::set<std::pair<uint32_t, uint32_t>> otherGroups;
        for (const auto& p : alone.nearCopper)
            if (alone.group[p.first] != alone.group[p.second]) otherGroups.insert(p);
        EXPECT_EQ(otherGroups, copper);
        const std::set<std::pair<uint32_t, uint32_t>> holes(alone.nearPlainHole.begin(),
                                                            alone.nearPlainHole.end());
        EXPECT_EQ(holes, hole);
        const std::set<std::pair<uint32_t, uint32_t>> edges(alone.nearEdge.begin(),
                                                            alone.nearEdge.end());
        EXPECT_EQ(edges, edge);
        for (const auto& [threads, entriesInPart] :
             {std::pair{4, std::size_t{1}}, std::pair{7, std::size_t{3}},
              std::pair{12, kEntriesInRowPart}}) {
            Workers workers(threads);
            Contacts found = FindContacts(b, limits, workers, entriesInPart);
            EXPECT_EQ(found.nearCopper, alone.nearCopper);
            EXPECT_EQ(found.nearEdge, alone.nearEdge);
            EXPECT_EQ(found.marks, alone.marks);
            EXPECT_EQ(found.group, alone.group);
            auto sorted = [](std::vector<ShapePair> v) {
                std::sort(v.begin(), v.end());
                v.erase(std::unique(v.begin(), v.end()), v.end());
                return v;
            };
            EXPECT_EQ(sorted(found.nearPlainHole), sorted(alone.nearPlainHole));
        }
    }
}

TEST(Nets, CopperThatTouchesIsOneNetNamedByItsFirstPin) {
    for (std::size_t threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        SmallBoard b;
        Workers workers(threads);
        const Contacts contacts = FindContacts(b.shapes, {127, 200, 300}, workers);
        const BoardNets nets = FindNets(b.board, b.shapes, contacts);
        ASSERT_EQ(nets.nets.size(), 3u);
        EXPECT_EQ(nets.nets[0].name, "R1-1");
        EXPECT_EQ(nets.nets[0].pins, (std::vector<std::size_t>{1, 0}));
        EXPECT_EQ(nets.nets[1].name, "TP1");
        EXPECT_EQ(nets.nets[2].name, "N1");  // the lone track
        EXPECT_EQ(nets.ofDraw[0], (std::vector<uint32_t>{0, 0, 0, 0, 2}));
        EXPECT_EQ(nets.ofDraw[1], (std::vector<uint32_t>{1, 1}));
        EXPECT_EQ(nets.ofHole[0], (std::vector<uint32_t>{1}));
        EXPECT_EQ(nets.ofRecord, (std::vector<uint32_t>{kNoNet, 0, 0, 1}));
        EXPECT_EQ(nets.pins[0].reference, "R1");
        EXPECT_EQ(nets.pins[0].number, "2");
        EXPECT_EQ(nets.pins[2].number, "");
        // The lone track touches nothing at either end; the joining one at both.
        EXPECT_EQ(contacts.marks[4], 0);
        EXPECT_EQ(contacts.marks[2], 3);
    }
}

TEST(Nets, ANetWithoutPinsSkipsANumberThatAPinTook) {
    SmallBoard b;
    b.board.padNames[2].name = "N1";
    Workers workers(1);
    const BoardNets nets =
        FindNets(b.board, b.shapes, FindContacts(b.shapes, {127, 200, 300}, workers));
    // "N1" sorts before "R1-1"; the net without pins takes the next number.
    ASSERT_EQ(nets.nets.size(), 3u);
    EXPECT_EQ(nets.nets[0].name, "N1");
    EXPECT_EQ(nets.nets[1].name, "R1-1");
    EXPECT_EQ(nets.nets[2].name, "N2");
}

TEST(Nets, CopperJustApartStaysTwoNetsAndIsNearWithinTheClearance) {
    // Two 300 wide strokes 427 apart between axes: edges 127 apart.
    for (int32_t apart : {426, 427, 428}) {
        SCOPED_TRACE(apart);
        BoardShapes shapes;
        shapes.shapes = {Stroke(0, 0, 5000, 0, 300), Stroke(0, apart, 5000, apart, 300)};
        shapes.begin = {0, 2, 2, 2, 2, 2};
        shapes.ofRecord.resize(1);
        Workers workers(1);
        const Contacts contacts = FindContacts(shapes, {127, 200, 300}, workers);
        const BoardNets nets = FindNets(Board{}, shapes, contacts);
        EXPECT_EQ(nets.nets.size(), 2u);
        // 127 apart is not closer than 127; 126 is.
        EXPECT_EQ(contacts.nearCopper.size(), apart == 426 ? 1u : 0u);
    }
}

BoardShapes OutlineShapes(const std::vector<std::array<int32_t, 4>>& strokes) {
    BoardShapes shapes;
    for (const auto& [x1, y1, x2, y2] : strokes)
        shapes.shapes.push_back({x1, y1, x2, y2, 0, ShapeKind::Edge, kNoSide, 0});
    shapes.begin = {0, 0, 0, 0, 0, shapes.shapes.size()};
    return shapes;
}

// An L-shaped board with a cut-out; its top edge drawn as two overlapping
// strokes, its right edge as two that meet.
TEST(Outline, RingsOfMergedStrokesAndPointsOnTheBoard) {
    const BoardShapes shapes = OutlineShapes({{0, 0, 10000, 0},
                                              {10000, 0, 10000, 3000},
                                              {10000, 3000, 10000, 5000},
                                              {10000, 5000, 5000, 5000},
                                              {5000, 5000, 5000, 10000},
                                              {5000, 10000, 2000, 10000},
                                              {3000, 10000, 0, 10000},
                                              {0, 10000, 0, 0},
                                              // the cut-out
                                              {1000, 1000, 2000, 1000},
                                              {2000, 1000, 2000, 2000},
                                              {2000, 2000, 1000, 2000},
                                              {1000, 2000, 1000, 1000}});
    const Outline outline = OutlineOf(shapes);
    EXPECT_TRUE(outline.openEnds.empty());
    EXPECT_TRUE(outline.crossings.empty());
    ASSERT_EQ(outline.rings.size(), 2u);
    EXPECT_EQ(outline.rings[outline.board].size(), 6u);  // the merged strokes are one each
    EXPECT_TRUE(outline.outsideRings.empty());
    const BoardArea area(outline);
    struct Case {
        int32_t x, y;
        bool inside;
    };
    const Case cases[] = {{500, 500, true},    {1500, 1500, false}, {2500, 1500, true},
                          {7000, 7000, false}, {7000, 4999, true},  {4999, 9999, true},
                          {5001, 9999, false}, {-1, 5000, false},   {1, 5000, true},
                          {5000, 1, true},     {5000, -1, false},   {10001, 2000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(area.Inside(c.x, c.y), c.inside);
    }
}

TEST(Outline, OpenEndsAndCrossingsAtTheirPlaces) {
    // A bow tie, and a stroke that ends alone.
    const Outline bowTie = OutlineOf(OutlineShapes({{0, 0, 4000, 4000},
                                                    {4000, 4000, 4000, 0},
                                                    {4000, 0, 0, 4000},
                                                    {0, 4000, 0, 0},
                                                    {6000, 0, 7000, 0}}));
    EXPECT_EQ(bowTie.crossings, (std::vector<OutlinePoint>{{2000, 2000}}));
    EXPECT_EQ(bowTie.openEnds, (std::vector<OutlinePoint>{{6000, 0}, {7000, 0}}));
}

// The runs of rows begin at 0, rise, end at Rows() and are no more than
// asked: for one shape, all in one row, two rows far apart, and no shapes.
TEST(ShapeGrid, RunsOfRowsCoverTheRowsInRisingParts) {
    std::mt19937 random(5);
    for (int board = 0; board < 300; ++board) {
        std::vector<Shape> shapes;
        const int kind = board % 3;
        const int count = board % 7 == 0 ? 1 : 1 + static_cast<int>(random() % 50);
        for (int n = 0; n < count; ++n) {
            const int32_t x = static_cast<int32_t>(random() % 100000);
            const int32_t y = kind == 0   ? 0
                              : kind == 1 ? static_cast<int32_t>(random() % 100000)
                                          : (random() % 2 ? 0 : 1000000);
            shapes.push_back({x, y, x + 10, y, 100, ShapeKind::Track, kBottom, 0});
        }
        const ShapeGrid grid(shapes, 127);
        for (std::size_t parts :
             {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{1024}}) {
            const std::vector<std::size_t> runs = grid.RunsOfRows(parts);
            ASSERT_GE(runs.size(), 2u);
            EXPECT_EQ(runs.front(), 0u);
            EXPECT_EQ(runs.back(), grid.Rows());
            EXPECT_LE(runs.size() - 1, parts);
            for (std::size_t k = 1; k < runs.size(); ++k) EXPECT_LT(runs[k - 1], runs[k]);
        }
    }
    const ShapeGrid empty(std::vector<Shape>{}, 127);
    EXPECT_EQ(empty.RunsOfRows(5), (std::vector<std::size_t>{0, 0}));
}

}  // namespace
}  // namespace velmora::fab
