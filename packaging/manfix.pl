#!/usr/bin/perl
# Sets a manual page made by help2man for the way it is read:
# - no hyphenation: a JSON key, an option or a page name broken at the end of
#   a line (factory_se-rial) cannot be copied or searched for; and so ragged
#   right, as a justified line of long unbroken words opens wide gaps (and
#   troff cannot stretch a line of Chinese, which has no blanks);
# - in Chinese (--chinese), a line may break after any Chinese character (\:), never
#   before a closing mark nor after an opening one; and where a sentence goes
#   on from one source line to the next, troff's blank at the join is taken
#   away (\c) between two Chinese characters and beside a full-width mark.
#
#   perl -CSD manfix.pl [--chinese] PAGE.1 >FIXED.1
use strict;
use utf8;
use warnings;

my $chinese = @ARGV && $ARGV[0] eq '--chinese' ? shift @ARGV : 0;
my @lines = <>;

my $wide = qr/[\p{Han}\x{3000}-\x{303F}\x{FF00}-\x{FFEF}]/;
my $closing = '，。；：、）」』”’！？》〉】';
my $opening = '（「『“‘《〈【';

# The text a line puts on the page, for deciding a join: a text line, or
# the arguments of a font macro run together; nothing for other requests.
sub rendered {
    my ($line) = @_;
    chomp $line;
    if ($line =~ /^\.(?:B|I|BR|RB|BI|IB|RI|IR|SM|SB)(?:\s+(.*))?$/) {
        my $args = defined $1 ? $1 : '';
        my @parts;
        while ($args =~ /"((?:[^"]|"")*)"|(\S+)/g) {
            push @parts, defined $1 ? $1 : $2;
        }
        $line = join '', @parts;
    } elsif ($line =~ /^[.']/) {
        return undef;
    }
    $line =~ s/\\f(?:\[[^\]]*\]|\(..|.)//g;
    $line =~ s/\\[:&%c]//g;
    $line =~ s/\\-/-/g;
    $line =~ s/\\e/\\/g;
    return $line;
}

sub mark { my ($c) = @_; return index($closing . $opening, $c) >= 0; }

my $nofill = 0;
for my $i (0 .. $#lines) {
    $nofill = 1 if $lines[$i] =~ /^\.nf\b/;
    $nofill = 0 if $lines[$i] =~ /^\.fi\b/;
    next unless $chinese && !$nofill && $i < $#lines;
    # The line after .TP is its tag, not a sentence the body goes on with.
    next if $i > 0 && $lines[$i - 1] =~ /^\.TP\b/;
    my ($this, $next) = (rendered($lines[$i]), rendered($lines[$i + 1]));
    next unless defined $this && defined $next && length $this && length $next;
    next if $lines[$i] =~ /\\c\s*$/;
    my ($end, $start) = (substr($this, -1), substr($next, 0, 1));
    next unless ($end =~ $wide && $start =~ $wide) || mark($end) || mark($start);
    chomp $lines[$i];
    # Inside a closing quote, so that the macro's argument carries it.
    $lines[$i] =~ s/"$/\\c"/ or $lines[$i] .= '\\c';
    $lines[$i] .= "\n";
}

for (@lines) {
    if (/^\.TH /) {
        # Without hyphenation a justified line of long words opens wide gaps.
        $_ .= ".nh\n.ad l\n";
        next;
    }
    # A heading help2man found by its ASCII colon ("参数:") ends in a Chinese one.
    s/^(\.SS "?.*\p{Han})[:]("?)$/$1：$2/ if $chinese;
    next if !$chinese || /^\.(?:TH|SH|SS)\b/;
    s/([\p{Han}\x{3000}-\x{303F}\x{FF00}-\x{FFEF}])(?=[^\s\\$closing])/index($opening, $1) >= 0 ? $1 : "$1\\:"/ge;
}
print @lines;
