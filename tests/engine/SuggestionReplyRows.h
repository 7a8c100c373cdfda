#pragma once

// The replies of the parsing table. They live apart from the test class because moc cannot read raw
// string literals with unbalanced braces.
void addReplyRows();
