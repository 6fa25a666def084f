# Reads a screenshot of one window (a binary PPM, on standard input) and prints the lines of
# dark ink in its client area, from the top, as "TOP+HEIGHT" in pixels, one a line. The caption
# is the longest run of rows in the top third that are not of the window's face colour (the
# most common one); the client area lies below it, inside the frame, as far as its face
# colour reaches. Ink is grey and darker than light grey, as black text is, drawn smooth or not
# (the thin strokes of smooth text are mid grey), and as the blue, red and white of an icon
# are not.
# Usage: convert SHOT.png ppm:- | perl ink_lines.pl
use strict;
use warnings;

binmode STDIN;
local $/;
my $data = <STDIN>;
$data =~ s/\AP6\s+(\d+)\s+(\d+)\s+255\s//s or die "ink_lines: not a binary PPM\n";
my ($width, $height) = ($1, $2);
my $ink_below = 180;    # the brightest channel
my $grey_within = 48;   # the brightest channel less the darkest

sub pixel { my ($x, $y) = @_; return substr($data, 3 * ($y * $width + $x), 3) }

my %seen;
$seen{ pixel($_ % $width, int($_ / $width)) }++ for 0 .. $width * $height - 1;
my ($face) = sort { $seen{$b} <=> $seen{$a} } keys %seen;

sub face_row {
  my ($y) = @_;
  my $count = grep { pixel($_, $y) eq $face } 0 .. $width - 1;
  return $count >= 0.9 * $width;
}

my ($y, $run_top, $longest) = (0, 0, 0);
for my $row (0 .. int($height / 3)) {
  if (face_row($row)) {
    $run_top = $row + 1;
  } elsif ($row + 1 - $run_top > $longest) {
    ($longest, $y) = ($row + 1 - $run_top, $row + 1);
  }
}

my ($left, $right) = (0, $width - 1);
$left++ while $left < $width && pixel($left, $y) ne $face;
$right-- while $right > $left && pixel($right, $y) ne $face;
my $bottom = $y;
$bottom++ while $bottom < $height && pixel($left, $bottom) eq $face;

my $top = -1;
for (; $y <= $bottom; $y++) {
  my $ink = 0;
  if ($y < $bottom) {
    for my $x ($left .. $right) {
      my ($high, undef, $low) = sort { $b <=> $a } unpack("C3", pixel($x, $y));
      if ($high < $ink_below && $high - $low < $grey_within) { $ink = 1; last }
    }
  }
  if ($ink && $top < 0) {
    $top = $y;
  } elsif (!$ink && $top >= 0) {
    print $top, "+", $y - $top, "\n";
    $top = -1;
  }
}
