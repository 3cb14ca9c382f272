// Every threshold of the page layout, in one place. Each is named for what it
// measures and where it acts; "Ems" are multiples of the font size in
// question, "Pt" points, "Ratio" and "Share" plain fractions. Near-copies
// (the same question asked with another value in another place) stand side
// by side, so that a merge can be decided one rule at a time.
#pragma once

namespace tbx::rules {

// ---------------------------------------------------------------- sizes
// Type 3 fonts give no size: an "m" is about 0.6 em wide, another letter
// about half an em (size per width).
constexpr double type3EmOfM = 0.6;
constexpr double type3SizePerLetterWidth = 2.0;
// A line without a size (no characters, or no usable font size) is
// measured as one of this size, by every stage: the row test, the row rules
// of flow and ruled rows, the regions' row tolerances, the rows a block's
// lines make and the lines of one cell.
constexpr double noSizePt = 8.0;
// Two sizes are the same when they differ by less than this share of the
// first (5 %): lines above and below joining a block, touching words
// merging into one, words of one phrase, a mark's pieces, a wrapped label
// in flow rows.
constexpr double sameSizeEms = 0.05;
// Words beside a block join it in sizes within this share (buildBlocks).
constexpr double besideSizeBlockEms = 0.6;
// One to three words just before or after a block join it in sizes within this share.
constexpr double edgeWordSizeBlockEms = 0.2;
// An accent combines with a letter of a size within this share of its own.
constexpr double accentSizeEms = 0.5;

// ---------------------------------------------------------------- glyphs to words
// Gaps between words, in ems of the font size. Characters this close (or
// closer) continue one word; no gap this narrow is a blank.
constexpr double wordBreakEms = 0.1;
// A blank is about a quarter of an em: the room a word needs after the one
// before it.
constexpr double wordSpaceEms = 0.25;
// Words of one phrase stand closer than this (a justified line stretches its
// blanks up to about this much).
constexpr double phraseGapEms = 0.6;
// No word space is this wide: such a gap ends a word whatever the line's
// spacing, and a header's gap this wide that meets a column gap of the
// rows below it parts columns. (Three rows of a justified text may leave a
// common gap up to about half an em wide.)
constexpr double columnGapEms = 0.4;
// Digits grouped by a thin or no-break space stand at most this far apart
// (about a fifth to a quarter of an em): two figures further apart, in a
// row whose others part columns there, are two cells.
constexpr double figureGroupEms = 0.3;
// A character may start this far back over the word before it and still continue it.
constexpr double wordOverlapEms = 0.2;
// A character continues a word only on its base line, within this many points.
constexpr double wordBaseShiftPt = 0.5;
// A character drawn again on the last one (fake bold): its start within this
// many ems of the last one's, its base line within overstrikeBaseEms.
constexpr double overstrikeEdgeEms = 0.1;
constexpr double overstrikeBaseEms = 0.2;
// A character's advance and height under this many points, in a font under
// this size, is tiny (counted, and dropped past a limit).
constexpr double tinyCharPt = 3;
// Ascent and descent of text without font metrics, in ems.
constexpr double defaultAscentEms = 0.95;
constexpr double defaultDescentEms = 0.35;
// A word of no height gets this many points.
constexpr double minWordHeightPt = 1.0;
// Glyphs of vertical writing stand beside each other on their upright line:
// across it within this many ems, one after the other between the two steps.
constexpr double verticalGlyphLineEms = 0.2;
constexpr double verticalGlyphStepMinEms = 0.3;
constexpr double verticalGlyphStepMaxEms = 2.5;
// Pool buckets: one per four points of base line.
constexpr double poolBucketsPerPt = 0.25;
// ActualText spans: glyphs of one run stand on one base line (within this
// many points) and step along it by more than spanStepEms either way; a
// span echoes the text before it when it starts within spanEchoEms of it.
constexpr double spanBaseSlackPt = 0.5;
constexpr double spanStepEms = 0.2;
constexpr double spanEchoEms = 0.3;
// A glyph after a soft hyphen's span whose base line lies within this many
// ems of the span's goes on its line (the hyphen does not show there).
constexpr double spanLineEms = 0.5;

// ---------------------------------------------------------------- raised marks and accents
// A raised mark (a footnote number or letter, an ordinal suffix) beside a
// word: sizes against the word's, raise against the word's base line in
// the word's ems (and at least minMarkRaisePt points), the distance after
// the word in its ems (more after a figure), overlap of the word's box.
constexpr int maxMarkLength = 3;  // characters
constexpr double maxMarkSizeRatio = 0.9;
constexpr double minMarkSizeRatio = 1.0 / 3.0;
constexpr double minMarkRaisePt = 0.5;
constexpr double maxMarkRaiseEms = 0.75;
constexpr double maxMarkDistanceEms = 0.5;
constexpr double maxFigureMarkDistanceEms = 1.0;
constexpr double maxMarkOverlapEms = 0.2;
// The words a mark seats beside stand on one base line within this many points.
constexpr double markBaseSlackPt = 0.5;
// An accent reaches this far (ems of its size) to the letter it stands over.
constexpr double accentReachEms = 0.7;

// ---------------------------------------------------------------- footnote marks apart from figures
// A figure stands as a number of its own when no word of its base line ends
// within this many ems (its size) before it, nor starts as near after its
// mark (a figure in a sentence or a formula has such a neighbour): only
// there a footnote mark after it is parted from it.
constexpr double loneFigureEms = 1.0;

// ---------------------------------------------------------------- words to lines and blocks
// Two lines stand on one row (compareLines): upright lines whose sizes are
// alike (ratio of the smaller to the larger at least rowSimilarSizeRatio)
// overlapping in height by more than rowSimilarOverlap, unlike sizes by more
// than rowDissimilarOverlap; or sizes closer than rowBaseSizeRatio and base
// lines within rowBaseEms. Vertical lines: by their width overlap.
constexpr double rowSimilarSizeRatio = 0.6;
constexpr double rowSimilarOverlap = 0.7;
constexpr double rowDissimilarOverlap = 0.9;
constexpr double rowBaseSizeRatio = 0.7;
constexpr double rowBaseEms = 0.5;
constexpr double rowVerticalOverlap = 0.5;
// Two boxes start at the same place along a line within this many points.
constexpr double sameEdgePt = 0.1;
// Words of one base line within this share of the first one's size (a row of freeColumns).
constexpr double freeColumnRowEms = 0.5;
// A gap parts columns when it is this many times the row's next narrowest one.
constexpr double freeColumnGapFactor = 1.5;
// Free stretches narrower than this share of the largest size part no columns.
constexpr double freeColumnMinWidthEms = 0.5;
// A gap that holds a free stretch covers at least this share of it.
constexpr double freeColumnHoldShare = 0.5;
// Duplicated words (fake bold, drop shadows): along the line within
// duplicateAlongEms, across within duplicateAcrossEms.
constexpr double duplicateAlongEms = 0.1;
constexpr double duplicateAcrossEms = 0.2;
// A close word takes its left neighbour's column group within a third of its size.
constexpr double groupInheritParts = 3;
// Lines of a block: words within lineBaseEms of the first word's base
// (lineBaseLargeEms for sizes over lineLargeSizePt), gaps up to lineGapEms,
// back over the last word up to lineOverlapEms; the last word of a
// justified line joins it when its gaps are even (narrowest at least
// justifiedEvenRatio of the widest) and its own gap at most
// justifiedGapFactor x the widest (plus justifiedGapEms).
constexpr double lineBaseEms = 0.7;
constexpr double lineBaseLargeEms = 0.7 * 0.7;
constexpr double lineLargeSizePt = 25.0;
constexpr double lineGapEms = 1.5;
constexpr double lineOverlapEms = 0.33;
constexpr double justifiedEvenRatio = 0.6;
constexpr double justifiedGapFactor = 1.25;
constexpr double justifiedGapEms = 0.05;
// A line's blanks: 1.3 x its narrowest gap (between wordBreakEms and columnGapEms).
constexpr double blankGapFactor = 1.3;
// A word raised or lowered against the one before it by more than this many points.
constexpr double raiseMinPt = 0.7;
// Blocks (buildBlocks): words beside within besideBlockEms, one to three
// words at either end within edgeWordBlockEms, lines above or below within
// lineSpaceBlockEms, beside on base lines within intraLineBlockEms.
constexpr double besideBlockEms = 0.3;
constexpr double edgeWordBlockEms = 1.0;
constexpr double lineSpaceBlockEms = 1.5;
constexpr double intraLineBlockEms = 0.7;
// Flows: a block joins the flow above it within this many ems of its first word.
constexpr double flowGapEms = 2.5;
// Phrases (phraseCells): words on one base line within phraseBaseEms,
// overlapping by at most phraseOverlapEms.
constexpr double phraseBaseEms = 0.25;
constexpr double phraseOverlapEms = 0.1;
// A ruling stands between two words within this many points of their gap.
constexpr double rulingGapSlackPt = 0.5;
// Header lines over blocks of rows: the rows start below the line (this
// many ems up counts) and within headerRowsEms under it.
constexpr double headerAboveEms = 0.2;
constexpr double headerRowsEms = 1.5;
// Column groups: a run of words with one left edge keeps going across a
// base-line jump of at most columnGroupJumpEms.
constexpr double columnGroupJumpEms = 4;

// ---------------------------------------------------------------- regions and the column grid
// A block takes a line by the overlap of their widths and heights.
constexpr double takeLineOverlap = 0.45;
constexpr double takeLineMinOverlap = 0.01;
constexpr double takeLineFullHeight = 0.98;
constexpr double takeLineLastBlockOverlap = -0.03;
constexpr double takeLineColumnOverlap = 0.25;
// A block clearly apart from a line: a gap over this share of the wider one.
constexpr double blockApartShare = 0.04;
// Lines touch a block's width by more than this share (overlapsX).
constexpr double touchShare = 0.01;
// Row marks round distances up from this fraction.
constexpr double rowMarkRounding = 0.45;
// Region blocks start at the same place within this many points.
constexpr double regionBlockEdgePt = 1.1;
// Rows of regions (findRowEnd): base lines within regionRowBaseEms, or
// heights overlapping by regionRowOverlap; a row goes on rightwards within
// regionRowStartPt.
constexpr double regionRowBaseEms = 0.7;
constexpr double regionRowOverlap = 0.4;
constexpr double regionRowStartPt = 0.5;
// A line leaves its region (lineLeavesRegion): by these overlaps, base
// distances and size ratios.
constexpr double leaveHeightOverlap = 0.45;
constexpr double leaveSameRowEms = 0.4;
constexpr double leaveSameRowNoSizePt = 4.0;
constexpr double leaveRowEms = 0.95;
constexpr double leaveRowOverlap = 0.05;
constexpr double leaveFewLinesRatio = 0.5;
constexpr double leaveSizeRatioMin = 0.5;
constexpr double leaveSizeRatioMax = 2.0;
constexpr double leaveBelowPt = 0.1;
constexpr double leaveAlignedEms = 8;
constexpr double leaveGapEms = 4;
// A line of one character narrower than this many points opens nothing (a sliver).
constexpr double sliverPt = 0.3;
// Border weight: 20 x the rule thickness (points), at least 6.
constexpr double borderWeightPerPt = 20.0;
// A new block beside the region's overlaps its height by less than this: it closes the region.
constexpr double closeRegionOverlap = 0.01;
// A nested region closes past these distances (points) below it.
constexpr double nestedCloseApartPt = 10.0;
constexpr double nestedCloseFarPt = 40.0;
// The column grid: spans wider than this many points make columns; edges
// snap within a tenth of it, or closer for columns under gridNarrowPt.
constexpr double gridMinSpanPt = 10.0;
constexpr double gridNarrowPt = 9.0;
// Ruled tables: a vertical ruling runs at an edge within this many points
// (as the cell lookup's slack), and rules are at least this thick.
constexpr double cellLookupSlackPt = 2.5;
constexpr double minRuleThicknessPt = 0.3;

// ---------------------------------------------------------------- row plans
// Split columns: every piece keeps this many points for a cell of its own.
constexpr double splitPieceMinPt = 10.0;
// A partial rule runs over a cell when it covers this share of its width.
constexpr double ruleOverCellShare = 0.5;
// Text regions: a line a new row when its bottom stands lower than the one
// before by this many ems.
constexpr double textRowDropEms = 0.5;
// Rules and lines: within this many points of a line's top or bottom.
constexpr double ruleSlackPt = 1.0;
// Group headers reach well into a cell: more than this many points and this
// share of their width, or by spanOpenReachPt across an edge without a rule.
constexpr double spanReachPt = 2.0;
constexpr double spanReachShare = 0.25;
constexpr double spanOpenReachPt = 0.5;
// A line under a group header joins it when it lies this much under it.
constexpr double spanJoinShare = 0.5;
// Wrapped text in a ruled cell: the cell's padding (at most this many
// points) and the share of its width that a full line fills.
constexpr double cellPaddingMaxPt = 6.0;
constexpr double cellFullShare = 0.75;
// Flow rows (continuesCell): a wrapped label drops at most flowWrapDropEms,
// starts within an em or centres within flowCentreEms; figures beside it
// within flowFigureSlackEms of its lines, between them by flowFigureInsideEms.
constexpr double flowWrapDropEms = 1.4;
constexpr double flowCentreEms = 2.0;
constexpr double flowFigureSlackEms = 0.3;
constexpr double flowFigureInsideEms = 0.25;
// A value centred under a label line (its base within this share of the
// line drop below the line's) opens a record of its own at that line.
constexpr double flowValueUnderShare = 0.5;
// Text written beside rows (rowBeside) starts on a row whose line overlaps
// its first line by more than this share of the shorter height.
constexpr double besideRowOverlap = 0.25;
// Running text: lines of three words across this share of the block.
constexpr double runningLineShare = 0.8;
// Lines on one base line within this share of the smaller size (sameBaseLine).
constexpr double flowBaseEms = 0.5;
// Lines of one cell (cellEnd): beside the first one with width overlap under
// cellBesideOverlap and base within cellBesideEms or height overlap over
// cellBesideHeight; else on its base line within cellBasePt or height over cellSameHeight.
constexpr double cellBesideOverlap = 0.3;
constexpr double cellBesideEms = 0.6;
constexpr double cellBesideHeight = 0.6;
constexpr double cellBasePt = 0.1;
constexpr double cellSameHeight = 0.9;

// ---------------------------------------------------------------- cells
// Grid layout (gridLineCount): a new row at base lines lower by this many
// ems; short lines of sizes under gridShortLinePt; blocks of row-marked
// lines over gridMarkedPercent; two blocks of even rows by gridEvenRatio.
constexpr double gridRowEms = 0.6;
constexpr double gridShortLinePt = 30.0;
constexpr double gridEvenRatio = 0.3;
// The sheet columns of a cell: its left edge this many points in, its right
// edge cellRightInPt in.
constexpr double cellLeftInPt = 3.0;
constexpr double cellRightInPt = 1.0;
// A grid column mostly beyond a spanned cell: overlap under this share.
constexpr double beyondCellShare = 0.55;
// A ruled column narrower than this many points joins the cell before it.
constexpr double narrowColumnPt = 10.0;
// Nested regions come due within this many points of the limit.
constexpr double nestedDuePt = 0.1;
// A sheet column is at least this many points wide; readers keep this many
// points of margin inside a cell.
constexpr double minColumnPt = 10.0;
constexpr double cellMarginsPt = 7.0;
// A row is this many times its largest font high.
constexpr double rowLineSpacing = 1.2;
// A bordered (ruled) row is at least readerLineEms of its largest font
// plus readerCellPaddingPt points high: lower, LibreOffice's border cuts
// the text's descenders (measured on its renders of 6 to 12 pt text).
constexpr double readerLineEms = 1.15;
constexpr double readerCellPaddingPt = 2.8;
// A missing base line: this share of the bottom plus baseTopShare of the top.
constexpr double baseBottomShare = 0.72;
constexpr double baseTopShare = 0.28;

// ---------------------------------------------------------------- turned text
// A block of turned text beside upright text is laid out this many points
// below and to the right of everything upright, so that no upright row or
// column takes it in.
constexpr double turnedBlockGapPt = 36.0;
// Turned text whose base lines all lie within this many ems (of its largest
// size) is one line: it is not laid out apart.
constexpr double turnedLineEms = 0.5;

}  // namespace tbx::rules
